#pragma once
// The kit's noise definitions: the good files of its world-generation folder, and a set of
// broken ones (one per message of the noise file reader) that tests write into folders of their
// own.
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

// (path below the world-generation folder, content) of every noise file the kit tree holds.
std::vector<std::pair<std::string, std::string>> noiseKitFiles();

struct BadNoiseFile {
    std::string name;     // the id below "zuriredev:" ("bad/base_octave_fraction")
    std::string text;     // the file's content
    std::string message;  // what the reader says about it (without the path prefix)
};

// Broken noise definitions, at least one for every message of the reader.
std::vector<BadNoiseFile> badNoiseFiles();

}  // namespace drovik::kit
