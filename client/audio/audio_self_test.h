#pragma once
// The two command-line checks of the sound path: "--audio-test" decodes and plays a click and a
// music track; "--audio-devices" lists the output devices and switches to each. Both print their
// report to standard output and return the process's exit code.
namespace drovik {

class ResourceManager;
namespace platform {
class AudioOutputBackend;
}

// 0 passed, 1 no click, 2 no device, 3 no music file, 4 nothing heard.
int runAudioTest(const ResourceManager& resources);
int runAudioTest(const ResourceManager& resources, platform::AudioOutputBackend& backend);
// 0 every switch worked, 2 no device, 3 no device list within 10 s, 4 a switch failed.
int runAudioDeviceTest();
int runAudioDeviceTest(platform::AudioOutputBackend& backend);

}  // namespace drovik
