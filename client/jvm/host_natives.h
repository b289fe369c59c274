#pragma once
// What the sources of the net/drovik/Host bodies share.
#include "client/jvm/vm.h"

#include <functional>
#include <string>

namespace drovik::jvm {

// Files one body of net/drovik/Host under its name and descriptor.
using HostNativeRegistrar = std::function<void(char const* name, char const* descriptor, NativeFn body)>;

namespace host {

// registerKey, registerItem, registerBlock, registered, creativeTab.
void registrationNatives(Vm& vm, HostNativeRegistrar const& registerHostNative);
// The first set of net/drovik/Reflect: fields, get, set, newInstance, enumValue, isEnum,
// isRecord, classSignature, className.
void reflectionNatives(Vm& vm, HostNativeRegistrar const& registerReflectNative);
// decodeImageSize and decodeImage.
void imageNatives(Vm& vm, HostNativeRegistrar const& registerHostNative);
// One line of the client's log with the mod's id and two texts, each written as one line.
void logLine(Vm& vm, char const* format, std::string const& a, std::string const& b);

}  // namespace host
}  // namespace drovik::jvm
