#pragma once
// What the sources of the net/drovik/Host bodies share.
#include "client/jvm/vm/vm.h"

#include <functional>
#include <string>

namespace drovik::jvm {

// Files one body of net/drovik/Host under its name and descriptor.
using HostNativeRegistrar = std::function<void(char const* name, char const* descriptor, NativeFn body)>;

// The path rule of net/drovik/Fs: the text made absolute from the game folder and lexically
// normal (stored into `resolved` either way), allowed when it lies in the game folder, or for a
// read in the mods folder. Folders compare byte for byte.
bool resolveModPath(Vm& vm, std::string const& path, bool write, std::string& resolved);
// Whether the path is the folder or lies under it, both lexically normal; false for no folder.
bool isInsideFolder(std::string const& path, std::string const& folder);

namespace host {

// registerKey, registerItem, registerBlock, registered, creativeTab.
void registrationNatives(Vm& vm, HostNativeRegistrar const& registerHostNative);
// The 13 bodies of net/drovik/Fs.
void fileNatives(Vm& vm, HostNativeRegistrar const& registerFsNative);
// compile and find of net/drovik/Regex, sharing one list of compiled patterns.
void patternNatives(Vm& vm);
// The first set of net/drovik/Reflect: fields, get, set, newInstance, enumValue, isEnum,
// isRecord, classSignature, className.
void reflectionNatives(Vm& vm, HostNativeRegistrar const& registerReflectNative);
// decodeImageSize and decodeImage.
void imageNatives(Vm& vm, HostNativeRegistrar const& registerHostNative);
// One line of the client's log with the mod's id and two texts, each written as one line (each
// cut to Vm::kQueuedLineBytes): `format` holds three "%s", for the id and the texts, and "%%" for
// a '%'. Formatted into a buffer the thread reuses.
void logLine(Vm& vm, char const* format, std::string_view a, std::string_view b);

}  // namespace host
}  // namespace drovik::jvm
