/* A small offline LV2 host for the sound check's reference amplifiers: plays a
 * mono WAV file through one plug-in and writes its first audio output.
 *
 *   lv2_peer URI in.wav out.wav [SYMBOL=VALUE ...]
 *
 * Beyond what lv2apply offers it gives the plug-in a URID map, a worker that
 * runs its jobs at once (offline, nothing waits on them), bounded block
 * lengths, and empty atom sequences on atom ports, which amplifiers with a
 * cabinet convolver need. Control inputs start at their defaults.
 * Built by amp_feel.py:  cc -O2 lv2_peer.c $(pkg-config --cflags --libs lilv-0 sndfile)
 */
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Frames per run call at most. The audio buffers have this size and the plug-in is told the same
   number, so they must change together. */
#define BLOCK 256
#define MAX_URIS 256
/* The buffers are declared as 64-bit words to get the 8-byte alignment atoms need, so this must
   stay a multiple of 8. */
#define ATOM_BYTES 8192

static char* uris[MAX_URIS];
static int uriCount = 0;

/* Gives each new URI the next number and returns the same number whenever that URI is asked for
   again. Numbers are index + 1, so the first URI gets 1, because LV2 reserves 0 for "not mapped";
   0 is also the answer once the table is full. */
static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    (void)handle;
    for (int i = 0; i < uriCount; ++i)
        if (strcmp(uris[i], uri) == 0) return (LV2_URID)(i + 1);
    if (uriCount == MAX_URIS) return 0;
    /* The text is copied because the caller's string need not outlive the call. */
    uris[uriCount] = strdup(uri);
    return (LV2_URID)(++uriCount);
}

/* Stays null until the plug-in is instantiated, and afterwards if it has no worker interface; the
   functions below check for that. */
static const LV2_Worker_Interface* worker = NULL;
static LV2_Handle pluginHandle = NULL;
/* Responses of the jobs, handed back after the block that scheduled them. */
static char responses[65536];
static size_t responseBytes = 0;

/* Queues one reply as a 4-byte size followed directly by its data, so a 10-byte reply takes 14
   bytes. A reply that does not fit is refused whole. */
static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    (void)handle;
    if (responseBytes + sizeof(uint32_t) + size > sizeof responses) return LV2_WORKER_ERR_NO_SPACE;
    /* Records are packed without padding, so a size can sit at an unaligned address and has to be
       copied with memcpy here and when read back. */
    memcpy(responses + responseBytes, &size, sizeof size);
    memcpy(responses + responseBytes + sizeof size, data, size);
    responseBytes += sizeof size + size;
    return LV2_WORKER_SUCCESS;
}

/* Runs the job inside the plug-in's own call. Its replies still go through the queue, so the
   plug-in gets them after run has returned and not in the middle of it. */
static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    (void)handle;
    if (!worker || !worker->work) return LV2_WORKER_ERR_UNKNOWN;
    return worker->work(pluginHandle, respond, NULL, size, data);
}

/* Walks the records in the order respond stored them. The loop rereads responseBytes each time, so
   a reply queued by a job that work_response itself schedules is delivered in the same pass. */
static void deliverResponses(void) {
    size_t at = 0;
    while (at < responseBytes) {
        uint32_t size;
        memcpy(&size, responses + at, sizeof size);
        if (worker && worker->work_response) worker->work_response(pluginHandle, size, responses + at + sizeof size);
        at += sizeof size + size;
    }
    responseBytes = 0;
    /* Called after every block, with or without replies. */
    if (worker && worker->end_run) worker->end_run(pluginHandle);
}

/* Exit codes are 1 for a sound file that cannot be opened, 2 for missing arguments and 3 for a
   plug-in that is not found or does not start. */
int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s URI in.wav out.wav [SYMBOL=VALUE ...]\n", argv[0]);
        return 2;
    }
    SF_INFO info = {0};
    SNDFILE* in = sf_open(argv[2], SFM_READ, &info);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const sf_count_t frames = info.frames;
    /* The extra element keeps the request above zero bytes for an empty file, where malloc may
       return null. */
    float* interleaved = malloc(sizeof(float) * (size_t)(frames * info.channels + 1));
    sf_readf_float(in, interleaved, frames);
    sf_close(in);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!plugin) {
        fprintf(stderr, "no plug-in %s\n", argv[1]);
        return 3;
    }

    LV2_URID_Map map = {NULL, mapUri};
    LV2_Worker_Schedule scheduleFeature = {NULL, schedule};
    int32_t blockLength = BLOCK;
    /* The entries point to blockLength, which therefore has to live as long as the instance. The
       zeroed entry ends the list. */
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         mapUri(NULL, LV2_ATOM__Int), &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
         mapUri(NULL, LV2_ATOM__Int), &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
    LV2_Feature mapF = {LV2_URID__map, &map}, scheduleF = {LV2_WORKER__schedule, &scheduleFeature},
                boundedF = {LV2_BUF_SIZE__boundedBlockLength, NULL}, optionsF = {LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {&mapF, &scheduleF, &boundedF, &optionsF, NULL};

    /* The plug-in runs at the file's own sample rate, so nothing is resampled. */
    LilvInstance* instance = lilv_plugin_instantiate(plugin, info.samplerate, features);
    if (!instance) {
        fprintf(stderr, "cannot instantiate %s\n", argv[1]);
        return 3;
    }
    /* From here on schedule can accept jobs; a request made during instantiation gets an error. */
    pluginHandle = lilv_instance_get_handle(instance);
    worker = (const LV2_Worker_Interface*)lilv_instance_get_extension_data(instance, LV2_WORKER__interface);

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    /* Control ports are connected to the addresses of these elements, so the array must stay in
       place while the plug-in runs. */
    float* controls = calloc(ports, sizeof(float));
    float* defaults = calloc(ports, sizeof(float));
    lilv_plugin_get_port_ranges_float(plugin, NULL, NULL, defaults);
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    float inBlock[BLOCK], outBlock[BLOCK], scratch[BLOCK];
    static uint64_t atomBuffers[16][ATOM_BYTES / 8];
    int atoms = 0, outputSet = 0, inputSet = 0;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const int isInput = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, control)) {
            /* Lilv reports a missing default as NaN, the one value unequal to itself; such a
               control starts at 0. */
            controls[p] = defaults[p] == defaults[p] ? defaults[p] : 0.0f;
            const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            for (int a = 4; a < argc; ++a) {
                const char* eq = strchr(argv[a], '=');
                /* Comparing lengths first demands the whole symbol, so "gain=0.5" does not set a
                   port called "gain2". The search does not stop at a match, so the last assignment
                   wins. */
                if (eq && (size_t)(eq - argv[a]) == strlen(symbol) && strncmp(argv[a], symbol, strlen(symbol)) == 0)
                    controls[p] = strtof(eq + 1, NULL);
            }
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, audio)) {
            /* The counter is 0 only for the first port of its direction, which gets the real
               buffer; further audio ports share the scratch buffer. */
            if (isInput) lilv_instance_connect_port(instance, p, inputSet++ ? scratch : inBlock);
            else lilv_instance_connect_port(instance, p, outputSet++ ? scratch : outBlock);
        } else if (lilv_port_is_a(plugin, port, atom) && atoms < 16) {
            lilv_instance_connect_port(instance, p, atomBuffers[atoms++]);
        } else {
            lilv_instance_connect_port(instance, p, NULL);
        }
    }

    float* output = malloc(sizeof(float) * (size_t)(frames + 1));
    lilv_instance_activate(instance);
    for (sf_count_t at = 0; at < frames; at += BLOCK) {
        /* The last block carries the remainder: 600 frames run as 256, 256 and 88. */
        const int n = (int)(frames - at < BLOCK ? frames - at : BLOCK);
        /* Takes the first channel only, stepping over the others in each interleaved frame. */
        for (int i = 0; i < n; ++i) inBlock[i] = interleaved[(at + i) * info.channels];
        /* Input sequences empty, output sequences with room to write. */
        for (int a = 0; a < atoms; ++a) {
            LV2_Atom_Sequence* seq = (LV2_Atom_Sequence*)(void*)atomBuffers[a];
            seq->atom.type = mapUri(NULL, LV2_ATOM__Sequence);
            /* A size of just the body means no events. It is set again before every run because
               the plug-in overwrites the sequences it outputs. */
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->body.unit = 0;
            seq->body.pad = 0;
        }
        /* `a` counts atom ports in the order used when they were connected, so it selects the same
           buffer for each port. */
        for (uint32_t p = 0, a = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (lilv_port_is_a(plugin, port, atom) && !lilv_port_is_a(plugin, port, input) && a < 16)
            {
                LV2_Atom_Sequence* seq = (LV2_Atom_Sequence*)(void*)atomBuffers[a];
                /* For an output the size states the room available after the atom header: 8192 - 8
                   = 8184 bytes. */
                seq->atom.size = ATOM_BYTES - sizeof(LV2_Atom);
            }
            if (lilv_port_is_a(plugin, port, atom)) ++a;
        }
        lilv_instance_run(instance, (uint32_t)n);
        /* Has to follow run, so that replies to this block's jobs arrive before the next block
           starts. */
        deliverResponses();
        memcpy(output + at, outBlock, sizeof(float) * (size_t)n);
    }
    lilv_instance_deactivate(instance);

    SF_INFO outInfo = {0};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = 1;
    /* Float samples keep peaks beyond full scale that an integer format would clip. */
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(argv[3], SFM_WRITE, &outInfo);
    if (!out) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    /* Writes as many frames as were read, so sound that rings on after the input ends is not
       included. */
    sf_writef_float(out, output, frames);
    sf_close(out);
    lilv_instance_free(instance);
    lilv_world_free(world);
    return 0;
}
