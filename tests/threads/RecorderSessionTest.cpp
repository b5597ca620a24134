// Whole diagnostics sessions with the real recorder thread: the test plays
// the audio thread's part and then reads the session files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <map>
#include <memory>
#include <regex>

#include "diagnostics/DiagnosticsRecorder.h"
#include "tests/diagnostics/SessionReading.h"

namespace gnasher {
namespace {

using namespace gnasher::testing;

// Feeds callbacks to a diagnostics recorder and compares the audio, row, patch and hardware files
// with what was fed. A session starts either through scratch.update, with its thread running at
// once, or through startHeldBack and releaseRecorder, which let a test fill the ring before the
// consumer runs. play carries the frame position from callback to callback. Files are read after
// the recorder is stopped or destroyed, because that writes out the queued slots. The fault tests
// take away queue room, card space, the folder or file size and check that the producer still
// returns.
constexpr const char* kBlocksHeader =
    "start_us,frame,frames,callback_frames,callback_gap_us,callback_work_us,final_part,page,"
    "preset_slot,profile,cab,epoch,note,gate,tempo,transport_frame,playing,host_recording,"
    "input_peak,output_peak,prelimit_peak,limiter_samples,amp_input_clamps,invalid_samples,"
    "queue_dropped_frames,k2,k3,shift_k1,shift_k2,shift_k3";

// Column indexes of blocks.csv.
enum Column { StartUs = 0, Frame, Frames, CallbackFrames, GapUs, WorkUs, FinalPart, Note = 12,
              // Names without a value count on from the one before, so FinalPart is 6. The
              // positions must follow kBlocksHeader: a column added there before
              // queue_dropped_frames shifts the numbers here.
              Gate = 13, QueueDropped = 24 };

// The newline is part of the text: tests match it with ends_with, so nothing may follow this line
// in hardware.txt.
std::string finalLine(uint32_t frames, uint32_t dropped) {
    return "Audio frames written: " + std::to_string(frames) +
           " | Queue dropped frames: " + std::to_string(dropped) + "\n";
}

// Plays callbacks of the given sizes; returns the frames played.
uint64_t play(DiagnosticsRecorder& r, std::initializer_list<uint32_t> sizes, uint64_t frame = 0,
              const CallbackHeader& h = {}) {
    // Each callback starts where the last one ended, and a size of 0 is still a callback but moves
    // nothing. Passing the result into the next call keeps positions continuous; starting again at
    // 0 suits a new session.
    for (uint32_t n : sizes) {
        produceCallback(r, n, frame, h);
        frame += n;
    }
    return frame;
}

// Sets a recorder up as a session start does but holds its thread back, so
// the test decides when the consumer begins.
void startHeldBack(DiagnosticsRecorder& r, const ScratchCard& scratch, uint32_t rate) {
    // This is the root folder for now; once the thread has opened the session, sessionPath names
    // the session's own folder.
    r.sessionPath = scratch.root.string();
    r.sessionRate = rate;
    r.hostMaxFrames = 256;
    r.ring.reset(new DiagnosticsSlot[kDiagnosticsRingSlots]);
    // Set last, with release order, so that whoever sees the flag through an acquiring load also
    // sees the path, rate and ring. Callbacks can queue slots from here on.
    r.running.store(true, std::memory_order_release);
}

// The thread goes into the recorder's own member, so stopDiagnostics finds it as after a normal
// start. std::ref is needed because std::thread would otherwise copy its argument.
void releaseRecorder(DiagnosticsRecorder& r) { r.thread = std::thread(recorderMain, std::ref(r)); }

// Means something only before stopDiagnostics, which turns isRecording off as well.
bool endedByItself(const DiagnosticsRecorder& r) { return !r.isRecording(); }

TEST(RecorderSession, WritesTheFourFilesWithHeadersRowsPatchChangesAndFinalLine) {
    ScratchCard scratch;
    scratch.placeMarker();
    DiagnosticsRecorder r;
    scratch.update(r, 512, 48000.0);
    ASSERT_TRUE(r.isRecording());
    // Slots hold 256 frames, so 257 makes a full slot and a slot of one frame.
    uint64_t frame = play(r, {256, 257}, 0, {.revision = 2});
    // The new revision starts at frame 256 + 257 = 513, the position its patch row must carry. The
    // callback of 0 frames adds neither a row nor a frame.
    frame = play(r, {100, 0, 10}, frame, {.revision = 4, .setting0 = 0.75f});
    ASSERT_EQ(frame, 623u);
    r.stopDiagnostics();
    EXPECT_FALSE(r.isRecording());
    EXPECT_EQ(r.ring.get(), nullptr);

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(std::regex_match(sessions[0].filename().string(),
                                 std::regex("Session-[0-9]+-[0-9]+-0")));
    EXPECT_EQ(r.sessionPath, sessions[0].string());

    const std::string wav = readFile(sessions[0] / "audio-dry-wet.wav");
    ASSERT_EQ(wav.size(), 44u + 8 * 623);
    // The size field at byte 4 leaves out its own 8 leading bytes: 44 + 8 * 623 - 8 = 8 * 623 + 36
    // = 5020.
    EXPECT_EQ(le32(wav, 4), 8u * 623 + 36);
    EXPECT_EQ(le32(wav, 24), 48000u);
    EXPECT_EQ(le32(wav, 40), 8u * 623);
    // The frames sit at the slot edges: the first and last of slot one, the first of slot two, the
    // lone frame 512 and the very last. A sample lost or doubled at a seam would show here.
    for (uint64_t f : {0ull, 255ull, 256ull, 512ull, 622ull})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(le16s(wav, 44 + 8 * f + 2 * c), diagnosticsSample(testSample(f, c)))
                << "frame " << f << " channel " << c;
    // The same file as a wave reader sees it: 4 channels, 2 bytes a sample, 48000 Hz, 623 frames.
    EXPECT_EQ(waveModuleView(sessions[0] / "audio-dry-wet.wav"), "4 2 48000 623\n");

    const std::string blocksText = readFile(sessions[0] / "blocks.csv");
    EXPECT_EQ(splitLines(blocksText)[0], kBlocksHeader);
    const auto rows = readRows(sessions[0] / "blocks.csv");
    ASSERT_EQ(rows.size(), 5u);  // 256 | 256 + 1 | 100 | (0 frames: none) | 10
    struct Expected {
        const char *frame, *frames, *callbackFrames, *finalPart, *note, *gate;
    };
    // A callback's note, gate and work time go only with its final part. The first part of the
    // 257-frame callback is therefore expected with the placeholders -1 and 0, while
    // callback_frames shows 257 in both parts.
    const Expected expected[] = {{"0", "256", "256", "1", "40", "0.7500"},
                                 {"256", "256", "257", "0", "-1", "0.0000"},
                                 {"512", "1", "257", "1", "40", "0.7500"},
                                 {"513", "100", "100", "1", "40", "0.7500"},
                                 {"613", "10", "10", "1", "40", "0.7500"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 30u);
        EXPECT_EQ(rows[i][Frame], expected[i].frame) << i;
        EXPECT_EQ(rows[i][Frames], expected[i].frames) << i;
        EXPECT_EQ(rows[i][CallbackFrames], expected[i].callbackFrames) << i;
        EXPECT_EQ(rows[i][FinalPart], expected[i].finalPart) << i;
        EXPECT_EQ(rows[i][Note], expected[i].note) << i;
        EXPECT_EQ(rows[i][Gate], expected[i].gate) << i;
        EXPECT_EQ(rows[i][QueueDropped], "0") << i;
    }
    // The first callback has none before it to measure a gap from.
    EXPECT_EQ(rows[0][GapUs], "0");
    EXPECT_EQ(rows[1][WorkUs], "0");
    // Both parts of the split callback share its start time.
    EXPECT_EQ(rows[1][StartUs], rows[2][StartUs]);

    const auto patch = splitLines(readFile(sessions[0] / "patch-values.csv"));
    ASSERT_EQ(patch.size(), 3u);  // header, revision 2, revision 4
    EXPECT_EQ(splitCsv(patch[0]).size(), 62u);
    EXPECT_EQ(patch[1].rfind("0,2,0.5,0.125,", 0), 0u) << patch[1];
    EXPECT_EQ(patch[2].rfind("513,4,0.75,0.125,", 0), 0u) << patch[2];
    EXPECT_EQ(splitCsv(patch[2]).size(), 62u);

    const std::string hardware = readFile(sessions[0] / "hardware.txt");
    // The blank line and the bracket after the banner show that a first snapshot follows at once.
    EXPECT_EQ(hardware.rfind("Purrvex Gnash 2.7.0 | 48000 Hz | 4 PCM16 channels dry L/R wet L/R | "
                             "host max 512\nInitial files open: audio=1 blocks=1 patch=1\n\n[",
                             0),
              0u)
        << hardware;
    EXPECT_NE(hardware.find(" us] queued drops 0\n"), std::string::npos);
    EXPECT_TRUE(hardware.ends_with(finalLine(623, 0))) << hardware;
    // Every line is one thing: the banner's two, a snapshot's header or one
    // reading (a long source line never runs into the next reading).
    int readings = 0;
    // Banner, blank, final and snapshot header lines are passed over; whatever is left must be a
    // reading, indented by two spaces and starting with a path.
    for (const std::string& line : splitLines(hardware)) {
        if (line.empty() || line.rfind("Purrvex Gnash", 0) == 0 || line.rfind("Initial files", 0) == 0 ||
            line.rfind("Audio frames written", 0) == 0 || (line.front() == '[' && line.find(" us] queued drops ") != std::string::npos))
            continue;
        ASSERT_EQ(line.rfind("  /", 0), 0u) << line;
        // Two path marks in one line would mean that a reading had run into the next.
        EXPECT_EQ(countOf(line, "  /proc/") + countOf(line, "  /sys/"), 1u) << line;
        EXPECT_LE(line.size(), 2 + 64 + 1 + 255u) << line;
        ++readings;
    }
    EXPECT_GE(readings, 5) << hardware;
}

TEST(RecorderSession, PreparesKeepReplaceOrStopTheSession) {
    ScratchCard scratch;
    scratch.placeMarker();
    DiagnosticsRecorder r;
    scratch.update(r, 256, 44100.0);
    play(r, {256});
    // The recorder thread makes the folder, so the test waits for it to appear instead of
    // expecting it as soon as play returns.
    ASSERT_TRUE(waitUntil([&] { return scratch.sessions().size() == 1; }));
    // The thread's id tells a session that went on from one that was replaced: isRecording is true
    // in both cases.
    const auto firstId = r.thread.get_id();

    // Same rate (a fraction does not count) and block size: the session goes on.
    scratch.update(r, 256, 44100.0);
    scratch.update(r, 256, 44100.7);
    EXPECT_TRUE(r.isRecording());
    EXPECT_EQ(r.thread.get_id(), firstId);
    // Goes on at frame 256, so the first session ends with 512 frames in all.
    play(r, {256}, 256);

    // Another rate: the first session is closed and a new one recorded.
    scratch.update(r, 256, 48000.0);
    EXPECT_TRUE(r.isRecording());
    EXPECT_EQ(r.sessionRate, 48000u);
    play(r, {128});
    ASSERT_TRUE(waitUntil([&] { return scratch.sessions().size() == 2; }));
    // Another block size replaces it again.
    scratch.update(r, 512, 48000.0);
    play(r, {64});
    ASSERT_TRUE(waitUntil([&] { return scratch.sessions().size() == 3; }));

    // Marker gone: the next prepare stops the session and starts none.
    scratch.removeMarker();
    scratch.update(r, 512, 48000.0);
    EXPECT_FALSE(r.isRecording());
    EXPECT_FALSE(r.thread.joinable());
    EXPECT_EQ(r.ring.get(), nullptr);

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 3u);
    // Folder names sort by their wall-clock stamp; match them by rate instead.
    std::map<std::string, std::string> finalByBanner;
    // The banner line, with its rate and block size, is the key. It differs in all three sessions,
    // so no entry overwrites another; the value is the text from the last "Audio frames" to the
    // end of the file.
    for (const auto& s : sessions) {
        const std::string hardware = readFile(s / "hardware.txt");
        finalByBanner[hardware.substr(0, hardware.find('\n'))] =
            hardware.substr(hardware.rfind("Audio frames"));
    }
    const std::string banner = "Purrvex Gnash 2.7.0 | ";
    const std::string tail = " | 4 PCM16 channels dry L/R wet L/R | host max ";
    EXPECT_EQ(finalByBanner[banner + "44100 Hz" + tail + "256"], finalLine(512, 0));
    EXPECT_EQ(finalByBanner[banner + "48000 Hz" + tail + "256"], finalLine(128, 0));
    EXPECT_EQ(finalByBanner[banner + "48000 Hz" + tail + "512"], finalLine(64, 0));
}

TEST(RecorderSession, NoMarkerOrNoRootMeansNoSessionAndAStopBeforeAnySlotMakesNoFolder) {
    ScratchCard scratch;
    DiagnosticsRecorder r;
    scratch.update(r, 256, 48000.0);
    EXPECT_FALSE(r.isRecording());

    scratch.placeMarker();
    // The marker is there this time, but the plug-in folder "plugins" leads to no root to put
    // sessions under.
    r.updateDiagnosticsAt(scratch.marker.string(), "plugins", 256, 48000.0);
    EXPECT_FALSE(r.isRecording());
    EXPECT_EQ(r.ring.get(), nullptr);

    scratch.update(r, 256, 48000.0);
    ASSERT_TRUE(r.isRecording());
    // Recording had begun but no slot was published, so stopping must leave not even the root
    // folder behind.
    r.stopDiagnostics();
    EXPECT_FALSE(fs::exists(scratch.root));
}

TEST(RecorderSession, DestroyingTheRecorderWritesEveryPublishedSlotFirst) {
    ScratchCard scratch;
    scratch.placeMarker();
    auto r = std::make_unique<DiagnosticsRecorder>();
    scratch.update(*r, 256, 48000.0);
    uint64_t frame = 0;
    // 400 slots are fewer than the 512 the ring holds, so nothing can drop even if the recorder
    // thread has not run yet. That keeps the expected drop count at exactly 0.
    for (int i = 0; i < 400; ++i) frame = play(*r, {256}, frame);
    // Nothing waits for the queue to drain first: the destructor itself must write what is still
    // queued.
    r.reset();

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(readRows(sessions[0] / "blocks.csv").size(), 400u);
    EXPECT_EQ(fs::file_size(sessions[0] / "audio-dry-wet.wav"), 44u + 8 * frame);
    EXPECT_TRUE(readFile(sessions[0] / "hardware.txt").ends_with(finalLine(400 * 256, 0)));
}

TEST(RecorderFaults, FullQueueCountsDroppedFramesInRowsSnapshotsAndFinalLine) {
    ScratchCard scratch;
    DiagnosticsRecorder r;
    startHeldBack(r, scratch, 48000);
    uint64_t frame = 0;
    // 515 callbacks of one slot each meet a ring of 512 with no consumer, so the last 3 drop: 3 *
    // 200 = 600 frames.
    for (uint32_t i = 0; i < kDiagnosticsRingSlots + 3; ++i) frame = play(r, {200}, frame);
    EXPECT_EQ(r.droppedFrames.load(), 600u);
    releaseRecorder(r);
    // Room must be free again before the next callback, or it would drop too and the count would
    // pass 600.
    ASSERT_TRUE(waitUntil([&] { return drained(r); }));
    frame = play(r, {200}, frame);
    r.stopDiagnostics();

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto rows = readRows(sessions[0] / "blocks.csv");
    ASSERT_EQ(rows.size(), kDiagnosticsRingSlots + 1);
    // Even rows queued before the first drop show 600, because the count is taken when a row is
    // written, not when its slot is queued.
    for (const auto& row : rows) EXPECT_EQ(row[QueueDropped], "600");
    // The last slot that fitted starts at 102200 and the next row at 103000. A row covers 200
    // frames, so the 600 between 102400 and 103000 are the dropped ones.
    EXPECT_EQ(rows[kDiagnosticsRingSlots - 1][Frame], std::to_string(200 * 511));
    EXPECT_EQ(rows[kDiagnosticsRingSlots][Frame], std::to_string(200 * 515));  // the gap
    const std::string hardware = readFile(sessions[0] / "hardware.txt");
    EXPECT_NE(hardware.find(" us] queued drops 600\n"), std::string::npos);
    // 512 slots from the full ring and the one played later make 513.
    EXPECT_TRUE(hardware.ends_with(finalLine(200 * 513, 600))) << hardware;
}

TEST(RecorderFaults, UnwritableRootGivesTheFolderMessageAndTheProducerGoesOn) {
    ScratchCard scratch;
    // With a plain file in the root's place, no folder can be made there.
    std::ofstream(scratch.root) << "a file where the folder should be\n";
    scratch.placeMarker();
    DiagnosticsRecorder r;
    ::testing::internal::CaptureStderr();
    scratch.update(r, 256, 48000.0);
    play(r, {256});
    // Kept in a variable and checked only after the captured stderr has been fetched, so that a
    // failure here cannot leave the capture open.
    const bool ended = waitUntil([&] { return endedByItself(r); });
    play(r, {256});  // later callbacks see the session ended and record nothing
    // A callback that began before the end still runs its producer steps into
    // the ring nobody drains: one slot is queued, 511 more fit, the rest drop.
    r.beginDiagnosticsBlock(600 * 256);
    for (int i = 0; i < 600 * 256; ++i) r.appendDiagnosticsFrame(0, 0, 0, 0, 0, 0, 0, 0, 0);
    r.endDiagnosticsBlock(-1, 0);
    EXPECT_EQ(r.writeIndex.load(), kDiagnosticsRingSlots);
    // 600 slots' worth of frames less the 511 that fit leaves 89 slots, or 22784 frames.
    EXPECT_EQ(r.droppedFrames.load(), 89u * 256);
    r.stopDiagnostics();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[plugin] Gnasher diagnostics could not open a session directory.\n");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(fs::is_regular_file(scratch.root));
}

// A tmpfs of the given size mounted for one test (root only).
class ScratchMount {
public:
    // Without root rights mount is not even tried. Tests ask mounted() and skip themselves when it
    // is false.
    ScratchMount(const fs::path& at, const std::string& size) : at_(at) {
        fs::create_directories(at);
        const std::string options = "size=" + size;
        mounted_ = geteuid() == 0 && mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) reason_ = std::strerror(errno);
    }
    ~ScratchMount() {
        // The lazy unmount works even while files on the card are open. When a test has already
        // detached the card, the call fails and its result is ignored.
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string reason_;
};

// Fills a file system until it refuses more.
void fillUp(const fs::path& file) {
    // Unbuffered, so that each write reaches the file system and its refusal shows at once, not at
    // a later flush. Whole blocks go first, then single bytes take up what is left of the last
    // one.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
}

TEST(RecorderFaults, SmallCardStopsTheSessionAtTheFirstFreeSpaceCheck) {
    ScratchCard scratch;
    // Declared after scratch and so destroyed before it: the card is unmounted before the folder
    // around it goes.
    ScratchMount card(scratch.base / "small", "16m");
    if (!card.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs: " << card.reason();
    scratch.setCard(scratch.base / "small");
    scratch.placeMarker();
    DiagnosticsRecorder r;
    startHeldBack(r, scratch, 48000);
    // 612 frames are queued before the thread starts. They must all reach the files although the
    // whole card is far smaller than the 512 MiB to be kept free.
    const uint64_t frames = play(r, {256, 256, 100});
    releaseRecorder(r);
    ASSERT_TRUE(waitUntil([&] { return endedByItself(r); }));
    play(r, {256}, frames);  // the audio thread is not held up by the ended session
    r.stopDiagnostics();

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const std::string hardware = readFile(sessions[0] / "hardware.txt");
    // The whole file is compared, so this also shows that the session ended before any snapshot
    // was written.
    EXPECT_EQ(hardware,
              "Purrvex Gnash 2.7.0 | 48000 Hz | 4 PCM16 channels dry L/R wet L/R | host max 256\n"
              "Initial files open: audio=1 blocks=1 patch=1\n"
              "Stopped diagnostics to keep 512 MiB free on the card.\n" +
                  finalLine(612, 0));
    const std::string wav = readFile(sessions[0] / "audio-dry-wet.wav");
    ASSERT_EQ(wav.size(), 44u + 8 * 612);
    EXPECT_EQ(le32(wav, 40), 8u * 612);
    EXPECT_EQ(readRows(sessions[0] / "blocks.csv").size(), 3u);
}

TEST(RecorderFaults, FullCardEndsTheSessionWithoutHoldingUpTheAudio) {
    ScratchCard scratch;
    ScratchMount card(scratch.base / "full", "256k");
    if (!card.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs: " << card.reason();
    scratch.setCard(scratch.base / "full");
    scratch.placeMarker();
    fillUp(scratch.card / "filler");
    DiagnosticsRecorder r;
    startHeldBack(r, scratch, 48000);
    uint64_t frame = 0;
    // These 40 slots wait in the ring, so the recorder has data to write as soon as it meets the
    // full card.
    for (int i = 0; i < 40; ++i) frame = play(r, {256}, frame);
    releaseRecorder(r);
    ASSERT_TRUE(waitUntil([&] { return endedByItself(r); }));
    // More callbacks than the ring has slots: a producer that waited for room would hang here. The
    // files are not checked, as the card had no space for them.
    for (int i = 0; i < 600; ++i) frame = play(r, {256}, frame);
    r.stopDiagnostics();
    EXPECT_EQ(r.ring.get(), nullptr);
    EXPECT_FALSE(r.isRecording());
}

// Bytes an unprivileged writer may still use on the file system of an open
// file (a path may no longer lead there).
uint64_t availableBytes(int fd) {
    struct statvfs s{};
    // Counting a failure as 0 bytes free makes the floor check below fail instead of passing
    // unnoticed.
    if (fstatvfs(fd, &s) != 0) return 0;
    // Widened to 64 bits before multiplying, so the product cannot overflow where the fields are
    // narrower.
    return uint64_t{s.f_bavail} * s.f_frsize;
}

std::string readWhole(int fd) {
    std::string text;
    char buffer[4096];
    // pread takes its own offset and leaves the descriptor's position alone. The end of the file
    // and an error both end the loop with the text read so far.
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

// The session folder deleted or renamed, or the card detached (a lazy
// unmount), while audio runs: the open files keep taking space, and the
// free-space guard must go on seeing the card, ending the session near 512 MiB
// free instead of letting the card fill up.
TEST(RecorderFaults, SessionFolderGoneMidSessionStillKeepsTheCardsFreeSpace) {
    constexpr uint64_t kMiB = 1u << 20;
    constexpr uint64_t kFloor = 512 * kMiB;
    constexpr uint64_t kMargin = 2 * kMiB;    // the card starts this far above the floor
    constexpr uint64_t kOffered = 32 * kMiB;  // audio the test plays at most
    // Each turn plays 16 slots (32 KiB of audio), waits for the recorder and
    // pauses 10 ms: at most about 3 MiB a second, so the guard, which looks
    // once a second, lets at most a few MiB past the floor.
    constexpr int kSlotsPerTurn = 16;
    // Allowance below the floor for what is written between two looks of the guard: free space may
    // fall to 512 - 8 = 504 MiB.
    constexpr uint64_t kOvershoot = 8 * kMiB;
    enum class Gone { Deleted, Renamed, CardDetached };
    const std::map<Gone, const char*> cases = {
        {Gone::Deleted, "folder deleted"}, {Gone::Renamed, "folder renamed"},
        {Gone::CardDetached, "card detached"}};
    for (const auto& [gone, name] : cases) {
        SCOPED_TRACE(name);
        ScratchCard scratch;
        // The size is given in KiB: (512 + 2) * 1024 = 526336k.
        ScratchMount card(scratch.base / "tight", std::to_string((kFloor + kMargin) / 1024) + "k");
        if (!card.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs: " << card.reason();
        scratch.setCard(scratch.base / "tight");
        scratch.placeMarker();
        DiagnosticsRecorder r;
        scratch.update(r, 256, 48000.0);
        uint64_t frame = play(r, {256});
        // The session must be fully open before its folder is taken away; otherwise the recorder
        // could still be creating files by path.
        ASSERT_TRUE(waitUntil([&] {
            const auto s = scratch.sessions();
            return s.size() == 1 && fs::exists(s[0] / "hardware.txt") && drained(r);
        }));
        const fs::path session = scratch.sessions()[0];
        // A second name keeps the log on the card after its folder has gone,
        // and an open descriptor keeps both the log and the card in reach.
        fs::create_hard_link(session / "hardware.txt", scratch.card / "hardware-kept.txt");
        const int log = open((scratch.card / "hardware-kept.txt").c_str(), O_RDONLY);
        ASSERT_GE(log, 0);
        const fs::path moved = scratch.root / "moved";
        if (gone == Gone::Deleted) fs::remove_all(session);
        if (gone == Gone::Renamed) fs::rename(session, moved);
        if (gone == Gone::CardDetached) {
            ASSERT_EQ(umount2(scratch.card.c_str(), MNT_DETACH), 0);
        }
        // Holds in all three cases: detaching the card takes everything below its mount point out
        // of reach as well.
        ASSERT_FALSE(fs::exists(session));

        uint64_t lowest = availableBytes(log);
        // frame * 8 is the bytes of audio played. The second condition ends the loop after 32 MiB
        // if the guard never acts, so a failure is reported instead of looping for good.
        while (r.isRecording() && frame * 8 < kOffered) {
            for (int i = 0; i < kSlotsPerTurn; ++i) frame = play(r, {256}, frame);
            // An ended session no longer empties the ring, so waiting for drained alone could run
            // into the timeout.
            waitUntil([&] { return drained(r) || endedByItself(r); });
            lowest = std::min(lowest, availableBytes(log));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Must be read before stopDiagnostics, after which a session ended by the guard looks the
        // same as one that was stopped.
        const bool endedByGuard = endedByItself(r);
        r.stopDiagnostics();
        // Taken after the recorder has closed its files: the space of a deleted file comes back
        // only when its last descriptor closes.
        const uint64_t afterClose = availableBytes(log);
        const std::string hardware = readWhole(log);
        close(log);

        EXPECT_TRUE(endedByGuard) << "played " << frame * 8 / kMiB
                                  << " MiB of audio, the card fell to " << lowest / kMiB
                                  << " MiB free";
        EXPECT_GE(lowest, kFloor - kOvershoot) << lowest / kMiB << " MiB free";
        EXPECT_EQ(countOf(hardware, "Stopped diagnostics to keep 512 MiB free on the card.\n"), 1u);
        std::smatch last;
        const std::regex finalCount(
            "Audio frames written: ([0-9]+) \\| Queue dropped frames: 0\n$");
        // The count is taken from the log, because how far the recorder gets before the guard acts
        // varies from run to run.
        ASSERT_TRUE(std::regex_search(hardware, last, finalCount)) << hardware;
        if (gone == Gone::Renamed) {
            // The files stay where they were moved to, their header up to date.
            const std::string wav = readFile(moved / "audio-dry-wet.wav");
            ASSERT_GE(wav.size(), 44u);
            EXPECT_EQ(std::to_string(le32(wav, 40) / 8), last[1].str());
            EXPECT_EQ(wav.size(), 44u + le32(wav, 40));
        }
        if (gone == Gone::Deleted) {
            // Closing gives the deleted files' space back.
            EXPECT_GE(afterClose, kFloor + kMargin - kMiB);
        }
    }
}

// The audio file refuses to grow past a size, as a card does when it runs
// out: audio stops with its message, everything else goes on.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
        // an error, which is what the recorder has to handle. This is set before the limit, so no
        // write can meet the limit unprepared.
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedAction_);
        rlimit limit = saved_;
        // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
        // without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first, while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_{};
};

TEST(RecorderFaults, AudioWriteErrorStopsTheAudioWhileRowsGoOn) {
    ScratchCard scratch;
    scratch.placeMarker();
    DiagnosticsRecorder r;
    std::string hardware, wav;
    size_t rowCount = 0;
    {
        // The limit holds for the whole process and each file it writes. 65536 bytes leave room
        // for at most (65536 - 44) / 8 = 8186 whole frames, while the 60 slots bring 15360. The
        // strings are declared outside the block so the results outlive the limit.
        const FileSizeLimit limit(64 * 1024);
        startHeldBack(r, scratch, 48000);
        uint64_t frame = 0;
        for (int i = 0; i < 60; ++i) frame = play(r, {256}, frame);
        releaseRecorder(r);
        ASSERT_TRUE(waitUntil([&] { return drained(r); }));
        r.stopDiagnostics();
        const auto sessions = scratch.sessions();
        ASSERT_EQ(sessions.size(), 1u);
        hardware = readFile(sessions[0] / "hardware.txt");
        wav = readFile(sessions[0] / "audio-dry-wet.wav");
        rowCount = readRows(sessions[0] / "blocks.csv").size();
    }
    EXPECT_EQ(rowCount, 60u);
    EXPECT_EQ(countOf(hardware, "Audio recording hit a write error or the 30-minute cap.\n"), 1u);
    ASSERT_GE(wav.size(), 44u);
    const uint32_t frames = le32(wav, 40) / 8;
    EXPECT_GT(frames, 0u);
    // No exact count is expected, since buffering decides how much was written before the first
    // failure.
    EXPECT_LT(frames, 60u * 256);
    // The header counts the whole frames on the card (a cut frame may trail).
    EXPECT_GE(wav.size(), 44u + 8 * frames);
    // Fewer than 8 bytes may follow the counted frames, so the header neither misses a whole frame
    // nor claims a cut one.
    EXPECT_LT(wav.size(), 44u + 8 * (frames + 1));
    EXPECT_TRUE(hardware.ends_with(finalLine(frames, 0))) << hardware;
}

TEST(RecorderFaults, ThirtyMinuteCapStopsAudioWhileRowsAndSnapshotsGoOn) {
    ScratchCard scratch;
    scratch.placeMarker();
    DiagnosticsRecorder r;
    scratch.update(r, 256, 10.0);  // 30 minutes at 10 Hz are 18,000 frames
    uint64_t frame = 0;
    // 80 * 256 = 20480 frames pass the cap of 18000. It falls inside the 71st slot, after 70 * 256
    // = 17920 frames, so that slot's audio has to be cut at 80 frames.
    for (int i = 0; i < 80; ++i) frame = play(r, {256}, frame);
    ASSERT_TRUE(waitUntil([&] { return drained(r); }));
    // More than a second goes by so that another snapshot falls due after the cap message; the
    // callback that follows gives the recorder one more slot and the 81st row.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    frame = play(r, {256}, frame);
    r.stopDiagnostics();

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(readRows(sessions[0] / "blocks.csv").size(), 81u);
    const std::string wav = readFile(sessions[0] / "audio-dry-wet.wav");
    EXPECT_EQ(wav.size(), 44u + 8 * 18000);
    EXPECT_EQ(le32(wav, 4), 8u * 18000 + 36);
    const std::string hardware = readFile(sessions[0] / "hardware.txt");
    const std::string message = "Audio recording hit a write error or the 30-minute cap.\n";
    ASSERT_EQ(countOf(hardware, message), 1u);
    // The search starts at the cap message, so snapshots written before it do not count.
    EXPECT_NE(hardware.find(" us] queued drops 0\n", hardware.find(message)), std::string::npos)
        << "a snapshot follows the cap";
    EXPECT_TRUE(hardware.ends_with(finalLine(18000, 0)));
}

TEST(RecorderLocale, SessionFilesKeepTheDecimalPointUnderADecimalCommaLocale) {
    // Copied into a string because the next setlocale call may overwrite the text the returned
    // pointer leads to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (tools/install-deps.sh makes it)";
    char probe[16];
    // Shows that printf really writes a comma now; without that, the checks below would pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");

    ScratchCard scratch;
    scratch.placeMarker();
    DiagnosticsRecorder r;
    scratch.update(r, 256, 48000.0);
    play(r, {256, 100});
    r.stopDiagnostics();
    // Put back only after the stop, so that everything the recorder wrote was written under the
    // comma locale, and before the files are read, so that the reading does not depend on it.
    std::setlocale(LC_ALL, saved.c_str());

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto rows = readRows(sessions[0] / "blocks.csv");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        // A decimal comma would also split a number into two fields, so the column count gives it
        // away as well.
        ASSERT_EQ(row.size(), 30u);
        EXPECT_EQ(row[Gate], "0.7500");
        EXPECT_EQ(row[14], "120.000");
        EXPECT_EQ(row[25], "0.25000");
    }
    const auto patch = splitLines(readFile(sessions[0] / "patch-values.csv"));
    ASSERT_EQ(patch.size(), 2u);
    EXPECT_EQ(splitCsv(patch[1]).size(), 62u);
    EXPECT_EQ(patch[1].rfind("0,2,0.5,0.125,", 0), 0u);
}

}  // namespace
}  // namespace gnasher
