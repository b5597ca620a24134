/*
 * Loads a plug-in binary, or takes over an instance made elsewhere, and makes the host's calls on
 * it. The constructor builds the feature list first, since instantiate needs it whether open() or
 * an outside loader calls it. open() and attach() then meet in adopt(), which stores the handle
 * and connects the control and latency ports to members of this object, while run() connects the
 * audio buffers for its block. State travels through two free callbacks that fill or read a map of
 * properties. close() ends the instance and also runs before a new one is taken.
 */
#include "host/Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>

#include <dlfcn.h>

#include <cstring>

namespace gnasher {

namespace {

// The handle is the Lv2Instance that the constructor stored in the feature data, which lets a
// plain C function pointer reach the member function.
LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2Instance*>(handle)->map(uri);
}

const char* unmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<Lv2Instance*>(handle)->unmap(urid);
}

using Properties = std::map<LV2_URID, Lv2Instance::Property>;

LV2_State_Status storeCallback(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                               uint32_t flags) {
    auto& properties = *static_cast<Properties*>(handle);
    // operator[] creates the entry or finds the old one, so storing a key twice keeps the last
    // value. The bytes are copied because the plug-in's buffer need only last for this call.
    Lv2Instance::Property& p = properties[key];
    const auto* bytes = static_cast<const uint8_t*>(value);
    p.value.assign(bytes, bytes + size);
    p.type = type;
    p.flags = flags;
    return LV2_STATE_SUCCESS;
}

const void* retrieveCallback(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) {
    const auto& properties = *static_cast<const Properties*>(handle);
    const auto found = properties.find(key);
    // Null tells the plug-in that the key is absent, and the three outputs stay untouched.
    // Otherwise the pointer leads into the map itself, so the map must not change while restore
    // runs.
    if (found == properties.end()) return nullptr;
    *size = found->second.value.size();
    *type = found->second.type;
    *flags = found->second.flags;
    return found->second.value.data();
}

}  // namespace

Lv2Instance::Lv2Instance(double sampleRate, int32_t maxBlock) : sampleRate_(sampleRate), maxBlock_(maxBlock) {
    // The features point at this object and its members, so it must stay at one address while a
    // plug-in uses them.
    mapFeatureData_ = {this, &mapCallback};
    unmapFeatureData_ = {this, &unmapCallback};
    mapFeature_ = {LV2_URID__map, &mapFeatureData_};
    unmapFeature_ = {LV2_URID__unmap, &unmapFeatureData_};
    featureList_ = {&mapFeature_, &unmapFeature_};
    // With a block size of 0 or less neither option is offered, and the sample rate then reaches
    // the plug-in only as an argument of instantiate. Otherwise the four map() calls here give out
    // URIDs 1 to 4, starting with 1 for the Int type.
    if (maxBlock_ > 0) {
        blockLength_ = maxBlock_;
        rateOption_ = static_cast<float>(sampleRate_);
        const LV2_URID intType = map(LV2_ATOM__Int);
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
                            &blockLength_});
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, map(LV2_PARAMETERS__sampleRate), sizeof(float),
                            map(LV2_ATOM__Float), &rateOption_});
        // The zeroed entry ends the list. data() is taken after the last push_back because growth
        // could move the array.
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        featureList_.push_back(&optionsFeature_);
    }
    // features() hands out a bare pointer without a count, so a null entry has to end the list.
    featureList_.push_back(nullptr);
}

Lv2Instance::~Lv2Instance() { close(); }

LV2_URID Lv2Instance::map(const char* uri) {
    const std::lock_guard<std::mutex> lock(mapMutex_);
    // A URID is the position plus one, since 0 means no URID: the first URI mapped gets 1, the
    // second 2. Entries are only appended, so a number keeps its URI.
    for (size_t k = 0; k < uris_.size(); ++k)
        if (uris_[k] == uri) return static_cast<LV2_URID>(k + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

const char* Lv2Instance::unmap(LV2_URID urid) {
    const std::lock_guard<std::mutex> lock(mapMutex_);
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

bool Lv2Instance::open(const std::string& libraryPath, const std::string& bundlePath, const std::string& uri,
                       const std::vector<float>& controlDefaults, uint32_t audioInputs, uint32_t audioOutputs) {
    close();
    // RTLD_NOW resolves the library's symbols at load, so a missing one fails here with a message
    // and not in the middle of a later call.
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* error = dlerror();
        lastError_ = "dlopen failed: " + std::string(error ? error : "?");
        return false;
    }
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library_, "lv2_descriptor"));
    if (entry == nullptr) {
        lastError_ = "no lv2_descriptor in " + libraryPath;
        // No handle is held yet, so close() only unloads the library.
        close();
        return false;
    }
    const LV2_Descriptor* found = nullptr;
    for (uint32_t i = 0; const LV2_Descriptor* d = entry(i); ++i)
        if (d->URI != nullptr && uri == d->URI) {
            found = d;
            break;
        }
    if (found == nullptr) {
        lastError_ = "no descriptor " + uri;
        close();
        return false;
    }
    std::string bundle = bundlePath;
    if (!bundle.empty() && bundle.back() != '/') bundle += '/';  // hosts pass it with the slash
    LV2_Handle handle = found->instantiate(found, sampleRate_, bundle.c_str(), features());
    if (handle == nullptr) {
        lastError_ = "instantiate returned null";
        close();
        return false;
    }
    adopt(found, handle, false, controlDefaults, audioInputs, audioOutputs);
    return true;
}

void Lv2Instance::attach(const LV2_Descriptor* descriptor, LV2_Handle handle,
                         const std::vector<float>& controlDefaults, uint32_t audioInputs, uint32_t audioOutputs) {
    close();
    adopt(descriptor, handle, true, controlDefaults, audioInputs, audioOutputs);
}

void Lv2Instance::adopt(const LV2_Descriptor* descriptor, LV2_Handle handle, bool attached,
                        const std::vector<float>& controlDefaults, uint32_t audioInputs, uint32_t audioOutputs) {
    descriptor_ = descriptor;
    handle_ = handle;
    attached_ = attached;
    audioInputs_ = audioInputs;
    audioOutputs_ = audioOutputs;
    // The vector takes its final size before connectAll() hands out the addresses of its elements.
    // Resizing it later would leave the plug-in with dangling pointers.
    controls_ = controlDefaults;
    connectAll();
}

void Lv2Instance::close() {
    if (handle_ != nullptr) {
        // Deactivation comes before cleanup, and both come before dlclose because their code lives
        // in the library. An attached instance is deactivated too, but its cleanup is left to its
        // loader.
        if (active_ && descriptor_->deactivate) descriptor_->deactivate(handle_);
        if (!attached_) descriptor_->cleanup(handle_);
    }
    active_ = false;
    handle_ = nullptr;
    descriptor_ = nullptr;
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
}

void Lv2Instance::connectAll() {
    // Ports are expected in the order audio inputs, audio outputs, controls, latency. With 2
    // inputs, 2 outputs and 3 controls, the controls are ports 4 to 6 and the latency is port 7.
    const uint32_t first = audioInputs_ + audioOutputs_;
    for (uint32_t i = 0; i < controls_.size(); ++i) descriptor_->connect_port(handle_, first + i, &controls_[i]);
    descriptor_->connect_port(handle_, first + static_cast<uint32_t>(controls_.size()), &latency_);
}

void Lv2Instance::activate() {
    if (handle_ == nullptr || active_) return;
    if (descriptor_->activate) descriptor_->activate(handle_);
    active_ = true;
}

void Lv2Instance::deactivate() {
    if (handle_ == nullptr || !active_) return;
    if (descriptor_->deactivate) descriptor_->deactivate(handle_);
    active_ = false;
}

// The plug-in is already connected to this float, so writing it is enough. An index past the last
// control throws std::out_of_range.
void Lv2Instance::setControl(uint32_t index, float value) { controls_.at(index) = value; }

void Lv2Instance::run(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames) {
    // An instance must be held, as nothing here checks for one. The buffers may differ from block
    // to block, so they are connected afresh; with two inputs and two outputs these are ports 0 to
    // 3.
    descriptor_->connect_port(handle_, 0, const_cast<float*>(inL));
    descriptor_->connect_port(handle_, 1, const_cast<float*>(inR));
    descriptor_->connect_port(handle_, audioInputs_, outL);
    descriptor_->connect_port(handle_, audioInputs_ + 1, outR);
    descriptor_->run(handle_, frames);
}

bool Lv2Instance::hasStateInterface() const {
    return descriptor_ != nullptr && descriptor_->extension_data != nullptr &&
           descriptor_->extension_data(LV2_STATE__interface) != nullptr;
}

std::map<LV2_URID, Lv2Instance::Property> Lv2Instance::saveState() {
    Properties properties;
    // An empty map can mean that there is no state interface or that the plug-in stored nothing.
    if (!hasStateInterface()) return properties;
    const auto* state = static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
    state->save(handle_, &storeCallback, &properties, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features());
    return properties;
}

int Lv2Instance::restoreState(const std::map<LV2_URID, Property>& properties) {
    if (!hasStateInterface()) return LV2_STATE_ERR_UNKNOWN;
    const auto* state = static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
    // The const_cast only fits the handle's type: retrieveCallback turns it back to const and just
    // reads.
    return state->restore(handle_, &retrieveCallback, const_cast<Properties*>(&properties), 0, features());
}

}  // namespace gnasher
