/*
 * Hosts one LV2 plug-in through lilv: it finds the plug-in in a bundle, records its ports and
 * presets, and runs at most one instance of it at a time. A successful load has to come first,
 * because the other calls work on the plug-in and port list it leaves behind. Instantiating then
 * builds an Lv2Instance, which supplies the host features, and attaches it to lilv's instance.
 * Presets and saved state text both pass through lilv's state functions, which reach the control
 * values by port symbol through two static callbacks.
 */
#include "host/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>

#include <cstdlib>
#include <cstring>

namespace gnasher {

namespace {

constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

// Copies the text and leaves the node to its owner, so it serves both borrowed nodes and those the
// caller must free. A null node gives an empty string.
std::string nodeText(const LilvNode* node) {
    if (node == nullptr) return {};
    const char* s = lilv_node_as_string(node);
    return s ? s : "";
}

// The value of `subject predicate ?` in the world, or empty.
std::string worldValue(LilvWorld* world, const LilvNode* subject, const char* predicateUri) {
    LilvNode* predicate = lilv_new_uri(world, predicateUri);
    // lilv hands over a new node here, or null when nothing matches. Its text is copied before the
    // node is freed, and freeing null does nothing.
    LilvNode* value = lilv_world_get(world, subject, predicate, nullptr);
    std::string text = nodeText(value);
    lilv_node_free(value);
    lilv_node_free(predicate);
    return text;
}

}  // namespace

Lv2Host::Lv2Host() : world_(lilv_world_new()) {}

// The instance goes first, since it was made from a plug-in that belongs to the world.
Lv2Host::~Lv2Host() {
    freeInstance();
    lilv_world_free(world_);
}

bool Lv2Host::load(const std::string& bundleFolder, const std::string& uri) {
    std::string folder = bundleFolder;
    // lilv expects a bundle's path to end in a slash, as it names a folder. The empty test comes
    // first because back() may not be called on an empty string.
    if (folder.empty() || folder.back() != '/') folder += '/';
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, folder.c_str());
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* uriNode = lilv_new_uri(world_, uri.c_str());
    // The plug-in found belongs to the world and is never freed here; it stays usable until the
    // destructor frees the world.
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uriNode);
    lilv_node_free(uriNode);
    if (plugin_ == nullptr) {
        lastError_ = "no plug-in " + uri + " in " + folder;
        return false;
    }
    // Ports and presets are read only once lilv accepts the description, so callers should go by
    // the return value before using either list.
    if (!lilv_plugin_verify(plugin_)) {
        lastError_ = "lilv does not accept the description of " + uri;
        return false;
    }
    readPorts();
    readPresets();
    return true;
}

std::string Lv2Host::name() const {
    LilvNode* n = lilv_plugin_get_name(plugin_);
    std::string text = nodeText(n);
    lilv_node_free(n);
    return text;
}

std::string Lv2Host::libraryPath() const {
    // The library URI node is borrowed from the plug-in and is not freed, while the parsed path is
    // a new string that lilv_free must release. The temporary from nodeText lives until the call
    // is over, so its c_str stays valid.
    char* path = lilv_file_uri_parse(nodeText(lilv_plugin_get_library_uri(plugin_)).c_str(), nullptr);
    std::string text = path ? path : "";
    lilv_free(path);
    return text;
}

std::string Lv2Host::bundlePath() const {
    char* path = lilv_file_uri_parse(nodeText(lilv_plugin_get_bundle_uri(plugin_)).c_str(), nullptr);
    std::string text = path ? path : "";
    lilv_free(path);
    return text;
}

// Rebuilds the port list in index order, so an entry's position equals its port index. The class
// and property nodes are made once for the whole loop and freed at the end.
void Lv2Host::readPorts() {
    ports_.clear();
    LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
    LilvNode* integer = lilv_new_uri(world_, LV2_CORE__integer);
    LilvNode* enumeration = lilv_new_uri(world_, LV2_CORE__enumeration);
    LilvNode* toggled = lilv_new_uri(world_, LV2_CORE__toggled);
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    // Marks when firstControl_ has been set. The callbacks subtract that index to turn a port
    // index into a control number, which relies on the control inputs following one another
    // without a gap.
    bool firstControlSeen = false;
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        Lv2PortInfo info;
        info.index = i;
        // The symbol node is borrowed from lilv, unlike the name node below, which is new and has
        // to be freed.
        info.symbol = nodeText(lilv_port_get_symbol(plugin_, port));
        LilvNode* name = lilv_port_get_name(plugin_, port);
        info.name = nodeText(name);
        lilv_node_free(name);
        info.audio = lilv_port_is_a(plugin_, port, audio);
        info.control = lilv_port_is_a(plugin_, port, control);
        info.input = lilv_port_is_a(plugin_, port, input);
        if (info.control) {
            if (!firstControlSeen) firstControl_ = i;
            firstControlSeen = true;
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            // lilv creates a node for each bound the description gives and leaves the others null.
            // A missing bound is recorded as 0, as for the latency output, which has a minimum but
            // no default or maximum.
            lilv_port_get_range(plugin_, port, &def, &min, &max);
            info.defaultValue = def ? lilv_node_as_float(def) : 0.0f;
            info.minimum = min ? lilv_node_as_float(min) : 0.0f;
            info.maximum = max ? lilv_node_as_float(max) : 0.0f;
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
            info.integer = lilv_port_has_property(plugin_, port, integer);
            info.enumeration = lilv_port_has_property(plugin_, port, enumeration);
            info.toggled = lilv_port_has_property(plugin_, port, toggled);
            if (LilvScalePoints* points = lilv_port_get_scale_points(plugin_, port)) {
                LILV_FOREACH(scale_points, it, points) {
                    const LilvScalePoint* p = lilv_scale_points_get(points, it);
                    // Value and label belong to the scale point collection, so both are copied
                    // before it is freed.
                    info.scalePoints.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(p)),
                                                  nodeText(lilv_scale_point_get_label(p)));
                }
                lilv_scale_points_free(points);
            }
        }
        ports_.push_back(info);
    }
    for (LilvNode* n : {audio, control, input, integer, enumeration, toggled}) lilv_node_free(n);
}

void Lv2Host::readPresets() {
    presets_.clear();
    LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related(plugin_, presetClass);
    LILV_FOREACH(nodes, it, related) {
        const LilvNode* preset = lilv_nodes_get(related, it);
        // The bundle's manifest may only point to the file holding a preset, so its data is loaded
        // into the world before the label and bank are looked up. applyPreset relies on the same
        // data.
        lilv_world_load_resource(world_, preset);
        Lv2PresetInfo info;
        info.uri = nodeText(preset);
        info.label = worldValue(world_, preset, kRdfsLabel);
        LilvNode* bankPredicate = lilv_new_uri(world_, LV2_PRESETS__bank);
        LilvNode* bank = lilv_world_get(world_, preset, bankPredicate, nullptr);
        // A bank is a resource with a label of its own, hence the second lookup. A preset without
        // one keeps an empty bank.
        if (bank != nullptr) info.bank = worldValue(world_, bank, kRdfsLabel);
        lilv_node_free(bank);
        lilv_node_free(bankPredicate);
        presets_.push_back(info);
    }
    lilv_nodes_free(related);
    lilv_node_free(presetClass);
}

// Values come in port order, so entry 0 belongs to port firstControl_. The latency port is a
// control too, but as an output it is left out.
std::vector<float> Lv2Host::controlDefaults() const {
    std::vector<float> defaults;
    for (const Lv2PortInfo& p : ports_)
        if (p.control && p.input) defaults.push_back(p.defaultValue);
    return defaults;
}

// Closes and drops the wrapper before freeing the lilv instance it was attached to. With nothing
// running, or when called twice, it does nothing.
void Lv2Host::freeInstance() {
    if (instance_) instance_->close();
    instance_.reset();
    if (lilvInstance_ != nullptr) lilv_instance_free(lilvInstance_);
    lilvInstance_ = nullptr;
}

// The previous instance is freed first, even if the new one then fails. The returned pointer stays
// owned by this host and is valid until the next instantiate or the host's destruction.
Lv2Instance* Lv2Host::instantiate(double sampleRate, int32_t maxBlock) {
    freeInstance();
    // The wrapper has to exist before the plug-in does, because its feature list is passed to
    // lilv. If lilv fails, the local pointer destroys it and no instance is kept.
    auto instance = std::make_unique<Lv2Instance>(sampleRate, maxBlock);
    lilvInstance_ = lilv_plugin_instantiate(plugin_, sampleRate, instance->features());
    if (lilvInstance_ == nullptr) {
        lastError_ = "lilv could not instantiate the plug-in";
        return nullptr;
    }
    uint32_t inputs = 0, outputs = 0;
    for (const Lv2PortInfo& p : ports_)
        if (p.audio) ++(p.input ? inputs : outputs);
    instance->attach(lilv_instance_get_descriptor(lilvInstance_), lilv_instance_get_handle(lilvInstance_),
                     controlDefaults(), inputs, outputs);
    instance_ = std::move(instance);
    return instance_.get();
}

// Called by lilv for a port value held in a state. A value that is not a float is ignored, as is
// an unknown symbol. With two inputs and two outputs firstControl_ is 4, so port 7 sets control 3.
void Lv2Host::setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto& host = *static_cast<Lv2Host*>(self);
    if (size != sizeof(float) || type != host.instance_->map(LV2_ATOM__Float)) return;
    for (const Lv2PortInfo& p : host.ports_)
        if (p.control && p.input && p.symbol == symbol) {
            float v;
            std::memcpy(&v, value, sizeof v);
            host.instance_->setControl(p.index - host.firstControl_, v);
        }
}

const void* Lv2Host::getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto& host = *static_cast<Lv2Host*>(self);
    for (const Lv2PortInfo& p : host.ports_)
        if (p.control && p.input && p.symbol == symbol) {
            // The returned pointer must outlive this call, so the value is static. Each call on
            // the same thread overwrites it, so the caller has to copy it before asking for the
            // next port.
            static thread_local float value;
            value = host.instance_->control(p.index - host.firstControl_);
            *size = sizeof(float);
            *type = host.instance_->map(LV2_ATOM__Float);
            return &value;
        }
    *size = 0;
    *type = 0;
    return nullptr;
}

bool Lv2Host::applyPreset(const std::string& presetUri) {
    if (!instance_) return false;
    LilvNode* uri = lilv_new_uri(world_, presetUri.c_str());
    LV2_URID_Map* map = nullptr;
    // The feature list ends with a null pointer. The state must use the running instance's own
    // URID map, or its keys and types would carry numbers the plug-in does not know.
    for (const LV2_Feature* const* f = instance_->features(); *f; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>((*f)->data);
    LilvState* state = lilv_state_new_from_world(world_, map, uri);
    lilv_node_free(uri);
    if (state == nullptr) {
        lastError_ = "no preset state " + presetUri;
        return false;
    }
    // Restores both halves of the state: port values through setPortValue and stored properties
    // through the plug-in's state interface. lilv reports no result here, so true means the preset
    // was found, not that the plug-in accepted it.
    lilv_state_restore(state, lilvInstance_, &setPortValue, this, 0, instance_->features());
    lilv_state_free(state);
    return true;
}

// Returns an empty string when there is no instance or lilv cannot produce the state. Unlike
// restoring, writing text also needs the unmap feature, to turn URIDs back into URIs.
std::string Lv2Host::saveStateText() {
    if (!instance_) return {};
    LV2_URID_Map* map = nullptr;
    LV2_URID_Unmap* unmap = nullptr;
    for (const LV2_Feature* const* f = instance_->features(); *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>((*f)->data);
        if (std::strcmp((*f)->URI, LV2_URID__unmap) == 0) unmap = static_cast<LV2_URID_Unmap*>((*f)->data);
    }
    // The four null pointers are the folders lilv would use for files belonging to a state; none
    // are given. Control values are collected through getPortValue.
    LilvState* state = lilv_state_new_from_instance(plugin_, lilvInstance_, map, nullptr, nullptr, nullptr,
                                                    nullptr, &getPortValue, this, 0, instance_->features());
    if (state == nullptr) return {};
    // lilv needs a URI to name the state in the text, so a fixed one is given. The text it returns
    // is a new string, copied and then released with lilv_free.
    char* text = lilv_state_to_string(world_, map, unmap, state, "urn:gnasher:saved-state", nullptr);
    std::string out = text ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return out;
}

// Takes text as saveStateText writes it. False means no instance or text lilv cannot read; as with
// applyPreset, a refusal by the plug-in itself is not reported.
bool Lv2Host::restoreStateText(const std::string& text) {
    if (!instance_) return false;
    LV2_URID_Map* map = nullptr;
    for (const LV2_Feature* const* f = instance_->features(); *f; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>((*f)->data);
    LilvState* state = lilv_state_new_from_string(world_, map, text.c_str());
    if (state == nullptr) return false;
    lilv_state_restore(state, lilvInstance_, &setPortValue, this, 0, instance_->features());
    lilv_state_free(state);
    return true;
}

}  // namespace gnasher
