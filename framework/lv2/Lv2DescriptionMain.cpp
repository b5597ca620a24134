// Writes the LV2 description of the plug-in (its .ttl file) from the plug-in
// object itself: identity, audio ports and one control port per host
// parameter with its name, range, default and unit, so the description
// cannot drift from the parameter table.
//
//   gnasher-lv2-description OUTPUT.ttl
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/Binding.h"
#include "framework/lv2/Lv2Ports.h"

namespace {

// Wraps text as a Turtle string literal. A quote or backslash gets a backslash in front, so a"b is
// written as "a\"b"; other characters pass through unchanged. Names, symbols and units written
// from the plug-in's data go through here, or a quote in one would end its literal early.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Shortest text that reads back as the same float.
std::string number(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two finite floats apart, so the loop tries
    // fewer first and stops at the first exact match. For 440, one digit gives 4e+02, which reads
    // back as 400; two digits give 4.4e+02, which matches.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string s = text;
    // A bare whole number would be read as an integer in Turtle, so 1 becomes 1.0. Text with a
    // point or an exponent already counts as a fraction and is left alone.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

void writeControlPort(std::ostream& out, uint32_t index, const qor::ParameterInfo& info) {
    out << "    [\n"
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(info.id) << " ;\n"
        << "        lv2:name " << quoted(info.name) << " ;\n"
        << "        lv2:default " << number(info.defaultValue) << " ;\n"
        << "        lv2:minimum " << number(info.minimum) << " ;\n"
        << "        lv2:maximum " << number(info.maximum);
    // The maximum above leaves its line open, so each optional part below begins with its own
    // semicolon and any of them can be absent. An empty unit writes nothing.
    if (!info.unit.empty()) out << " ;\n        units:unit [ a units:Unit ; rdfs:label " << quoted(info.unit)
                                << " ; units:symbol " << quoted(info.unit) << " ]";
    switch (info.kind) {
        case qor::ParameterKind::Integer:
            out << " ;\n        lv2:portProperty lv2:integer";
            break;
        case qor::ParameterKind::Toggle:
            out << " ;\n        lv2:portProperty lv2:toggled";
            break;
        case qor::ParameterKind::List:
            out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
            // A label's position in the list is the value the port carries for it: the first label
            // gets 0.0, the third 2.0.
            for (size_t k = 0; k < info.labels.size(); ++k)
                out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(info.labels[k]) << " ; rdf:value "
                    << k << ".0 ]";
            break;
        case qor::ParameterKind::Continuous:
            if (info.logarithmic) out << " ;\n        lv2:portProperty pprops:logarithmic";
            break;
    }
    // The block ends without a comma or line break, because only the caller knows whether another
    // port follows.
    out << " ;\n    ]";
}

void writeAudioPort(std::ostream& out, uint32_t index, bool input, int channel) {
    out << "    [\n"
        << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(qor::lv2::audioPortSymbol(input, channel)) << " ;\n"
        << "        lv2:name " << quoted(qor::lv2::audioPortName(input, channel)) << " ;\n"
        << "    ]";
}

}  // namespace

// Exit status is 2 for a wrong argument count, 1 when the output stream has failed and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ttl\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<qor::Plugin> plugin(qor::createPlugin());
    const std::string uri = qor::lv2::pluginUri();
    std::ostringstream out;
    out << "# The plug-in's description. Written by gnasher-lv2-description from the plug-in's\n"
           "# parameter table at build time.\n"
           "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
    // The endings #chunk here and #factoryPreset below must equal those of chunkKey and
    // factoryPresetKey in Lv2Ports.h, since the binding looks up saved state under those keys.
    out << "<" << uri << "#chunk>\n    a rdf:Property ;\n    rdfs:label \"State chunk\" ;\n"
        << "    rdfs:range atom:Chunk .\n\n";
    out << "<" << uri << "#factoryPreset>\n    a rdf:Property ;\n    rdfs:label \"Factory preset\" ;\n"
        << "    rdfs:range atom:Int .\n\n";
    const qor::PluginDescription& described = qor::Binding::description(*plugin);
    const int version = described.version;  // 2900 is 2.9.0
    // Only the last digit of the hundreds goes into the minor version: 2915 gives 29 % 10 = 9 and
    // a micro version of 15. The features named below must agree with the binding, whose
    // instantiate refuses a host without urid:map.
    out << "<" << uri << ">\n"
        << "    a lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;\n"
        << "    doap:name " << quoted(described.effectName) << " ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(described.vendorName) << " ] ;\n"
        << "    lv2:minorVersion " << (version / 100) % 10 << " ;\n"
        << "    lv2:microVersion " << version % 100 << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    lv2:port\n";
    // One counter runs through all the ports, so indices have no gaps. The order of the loops must
    // match Lv2Ports.h: with two inputs and two outputs, outputs start at 2, controls at 4, and
    // latency comes at 4 plus the parameter count.
    uint32_t index = 0;
    bool first = true;
    // Writes the comma before a port instead of after it, so the list has no trailing comma even
    // when a loop adds no ports.
    auto separate = [&] {
        if (!first) out << " ,\n";
        first = false;
    };
    for (int c = 0; c < described.numInputs; ++c) {
        separate();
        writeAudioPort(out, index++, true, c);
    }
    for (int c = 0; c < described.numOutputs; ++c) {
        separate();
        writeAudioPort(out, index++, false, c);
    }
    for (int32_t parameter = 0; parameter < plugin->parameterCount(); ++parameter) {
        const qor::ParameterInfo& info = plugin->parameterInfo(parameter);
        separate();
        writeControlPort(out, index++, info);
    }
    // Latency comes last because latencyPort places it after the final parameter.
    separate();
    out << "    [\n"
        << "        a lv2:ControlPort , lv2:OutputPort ;\n"
        << "        lv2:index " << index++ << " ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "        units:unit units:frame ;\n"
        << "        lv2:minimum 0 ;\n"
        << "    ]";
    out << " .\n";
    // The whole text is built in memory first, so the output file is not touched until the plug-in
    // has been fully read. A file that cannot be opened leaves the stream failed, which gives
    // status 1.
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    return file.good() ? 0 : 1;
}
