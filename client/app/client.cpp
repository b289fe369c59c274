#include "client/app/client.h"
#include "client/app/lighting_audit.h"
#include "client/data/recipe_loading.h"
#include "client/jvm/host/mod_host.h"
#include "client/jvm/screens/mod_screen.h"

#include "client/app/core/crash.h"
#include "client/app/core/fatal_error.h"
#include "client/app/core/folders.h"
#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/system_info.h"
#include "client/app/core/log.h"
#include "client/app/core/options_file.h"
#include "client/app/core/product.h"
#include "client/app/core/task_pool.h"
#include "client/app/core/text.h"
#include "client/app/input_routing.h"
#include "client/app/main_loop.h"
#include "client/app/resource_reloader.h"
#include "client/app/screen_services.h"
#include "client/app/window.h"
#include "client/app/session_host.h"
#include "client/audio/audio_engine.h"
#include "client/audio/audio_self_test.h"
#include "client/audio/music_manager.h"
#include "client/audio/sound_player.h"
#include "client/audio/sound_registry.h"
#include "client/render/entity_table.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/world/panorama.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "client/screens/container_screens.h"
#include "client/screens/edition_badge.h"
#include "client/screens/in_game_screen.h"
#include "client/screens/splash_texts.h"
#include "client/screens/title_screen.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "client/ui/now_playing_toast.h"
#include "client/world/new_world.h"
#include "client/worldgen/world_compare.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>

namespace drovik {
namespace {

std::string glString(GLenum name) {
    const GLubyte* text = glGetString ? glGetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "unknown";
}

}  // namespace

LoadedLanguage loadLanguageTask(const GameOptions& options, const ResourceManager& resources) {
    LoadedLanguage loaded;
    try {
        // The code names a file below "lang/": a code that would climb out of it is no language.
        if (options.lang.find('/') != std::string::npos || options.lang.find('\\') != std::string::npos ||
            options.lang.find("..") != std::string::npos)
            throw std::runtime_error("\"" + log::shortened(options.lang) + "\" is not a language code");
        loaded.language = Language(resources, options.lang);
        loaded.code = options.lang;
    } catch (const std::exception& failure) {
        // English underneath; a missing English file still ends the run where the task is waited for.
        loaded.error = failure.what();
        loaded.language = Language(resources, "en_us");
        loaded.code = "en_us";
    }
    return loaded;
}

Client::Client(ClientOptions options) : options_(std::move(options)) {}

int Client::run() {
    const std::string name(productName()), version(productVersion()), game(gameVersion());
    std::printf("%s v%s (targeting Zuriredev Java %s)\n", name.c_str(), version.c_str(), game.c_str());

    // Assets: the folder the game's resources are read from; without it nothing can start.
    const AssetSearch assets = findAssets(options_);
    if (!assets.found) {
        std::string message = "Could not find the Zuriredev " + game + " assets.\n\n";
        for (const std::string& place : assets.tried) message += "- " + place + "\n";
        message += "\nPass --assets <dir> (or set DROVIK_ASSETS_DIR) pointing at an unpacked 'assets' folder.";
        if (options_.capturePath || options_.background) {
            std::fprintf(stderr, "[drovik] fatal: %s\n", message.c_str());
            std::fflush(stderr);
        } else {
            fatalError("Drovik - assets not found", message);
        }
        return 2;
    }
    log::logMessage("assets: %s (%s)\n", messagePath(assets.found->folder).c_str(), assets.found->source.c_str());

    // The audio self-tests end the run with their result.
    if (options_.audioDevices) return runAudioDeviceTest();
    if (options_.audioTest) return runAudioTest(ResourceManager(assets.found->folder, {}));

    // The start-up clock of "--mem-report".
    StartupClock startupClock(options_.memReport);
    const std::function<void(const char*)> markStartupStep = [&startupClock](const char* step) {
        startupClock.mark(step);
    };
    markStartupStep("process start");

    // The entity table's box sizes, for mob spawning and the summon command.
    installEntityBoxSizes();

    // Folders.
    const std::filesystem::path gameFolder = gameFolderFor(options_.gameDir);
    const std::filesystem::path modsFolder = modsFolderFor(options_.modsDir, options_.gameDir, gameFolder);

    // The mod host starts on a thread of its own; the run waits for it after the language.
    std::future<std::shared_ptr<jvm::ModHost>> modHostTask =
        std::async(std::launch::async, [modsFolder, gameFolder]() -> std::shared_ptr<jvm::ModHost> {
            if (jvm::modsDisabled()) return nullptr;
            return std::make_shared<jvm::ModHost>(modsFolder, gameFolder);
        });

    // Options: the file over the built-in defaults.
    const std::filesystem::path optionsPath = gameFolder / "drovik_options.txt";
    // A capture run writes no options file unless it was given its own game folder.
    bool optionsSaving = !(options_.capturePath && !options_.gameDir);
    OptionsFile optionsStore = loadOptionsStore(optionsPath, optionsSaving);
    GameOptions gameOptions;
    gameOptions.load(optionsStore);
    if (options_.language) gameOptions.lang = *options_.language;
    std::string optionsWritten = optionsStore.serialize();
    const std::function<void()> saveOptions =
        makeSaveOptionsIfChanged(optionsSaving, gameOptions, optionsStore, optionsWritten, optionsPath);

    // Resources: the assets folder under the (not yet known) mods' sources; the data tables
    // beside the assets folder unless "--data" names another folder.
    ResourceManager resources(assets.found->folder, {});
    resources.setDataRoot(dataFolderFor(assets.found->folder, options_.dataDir));

    // "--compare-vanilla": the world comparison tool instead of a game; no window is made.
    if (options_.compareVanilla)
        return worldgen::compareVanillaWorld(resources.dataRoot(), gameFolder / "drovik_cache", *options_.compareVanilla);

    // "--audit-lighting": the smooth-lighting report of every model block; no window either.
    if (options_.auditLighting) return runLightingAudit(resources, resources.dataRoot(), gameFolder / "drovik_cache");

    // The start-up pool and its loading tasks; pool and futures live until the shutdown.
    TaskPool startupPool(startupPoolWorkers(std::thread::hardware_concurrency()));
    std::vector<std::future<std::optional<Image>>> faceTasks;
    for (unsigned face = 0; face < 6; ++face)
        faceTasks.push_back(startupPool.submit([&resources, face] { return PanoramaRenderer::loadFace(resources, face); }));
    std::future<LoadedLanguage> languageTask =
        startupPool.submit([&gameOptions, &resources] { return loadLanguageTask(gameOptions, resources); });
    std::future<FontData> fontTask = startupPool.submit([&resources] { return Font::loadData(resources, "default"); });
    std::future<SoundRegistry> soundsTask = startupPool.submit([&resources] { return SoundRegistry::load(resources); });
    std::future<SplashManager> splashTask = startupPool.submit([&resources] { return SplashManager(resources); });
    // The title badge re-lettered from the packs' own, unless "--java-edition" keeps it.
    std::future<std::optional<Image>> badgeTask;
    if (!options_.javaEditionBadge) badgeTask = startupPool.submit([&resources] { return loadEditionBadge(resources); });
    // The window icon's pictures, decoded while the window and its context are made.
    std::future<std::vector<Image>> iconTask = startupPool.submit([] { return programIconImages(); });

    // The window, hidden until the first frame is drawn.
    const bool background = options_.background || options_.capturePath.has_value();
    const bool vulkan = options_.graphicsApi.value_or(gameOptions.graphicsApi) == GraphicsApi::Vulkan;
    Window window(options_.windowWidth, options_.windowHeight, "Drovik", background, true, options_.borderless, vulkan);
    markStartupStep("window + GL context");
    window.setIcon(iconTask.get());
    markStartupStep("window icon");

    // Graphics report.
    log::logMessage("graphics API: %s%s%s\n", std::string(graphicsApiName(window.usesVulkan ? GraphicsApi::Vulkan
                                                                                             : GraphicsApi::OpenGL))
                                                  .c_str(),
                    window.graphicsNote.empty() ? "" : " - ", window.graphicsNote.c_str());
    log::logMessage("%s%s on %s\n", window.usesVulkan ? "" : "OpenGL ", glString(GL_VERSION).c_str(),
                    glString(GL_RENDERER).c_str());
    int windowWidth = 0, windowHeight = 0, framebufferWidth = 0, framebufferHeight = 0;
    window.windowSize(windowWidth, windowHeight);
    window.framebufferSize(framebufferWidth, framebufferHeight);
    log::logMessage("window %dx%d, framebuffer %dx%d\n", windowWidth, windowHeight, framebufferWidth,
                    framebufferHeight);
    log::logTagged(log::Info, "gpu", "vendor %s; renderer %s; version %s; shading language %s",
                   glString(GL_VENDOR).c_str(), glString(GL_RENDERER).c_str(), glString(GL_VERSION).c_str(),
                   glString(GL_SHADING_LANGUAGE_VERSION).c_str());
    log::logTagged(log::Info, "options",
                   "render distance %d, simulation %d, LODs %s (%d chunks, detail %d), vsync %s, max framerate %d, "
                   "GUI scale %d, language %s",
                   gameOptions.renderDistance, gameOptions.simulationDistance, gameOptions.lodsEnabled ? "on" : "off",
                   gameOptions.lodChunkRadius, gameOptions.lodDetail, gameOptions.enableVsync ? "on" : "off",
                   gameOptions.maxFps, gameOptions.guiScale, log::shortened(gameOptions.lang).c_str());

    // The translation table.
    LoadedLanguage loadedLanguage = languageTask.get();
    if (!loadedLanguage.error.empty()) {
        log::logMessage("language %s: %s; using English\n", log::shortened(gameOptions.lang).c_str(),
                        log::shortened(loadedLanguage.error, 400).c_str());
        gameOptions.lang = loadedLanguage.code;
    }
    // The live table: a resource reload replaces it in place.
    Language language = std::move(loadedLanguage.language);

    // The mods: their lines, their assets under the packs, their languages and key bindings.
    std::shared_ptr<jvm::ModHost> modHost;
    try {
        modHost = modHostTask.get();
    } catch (const std::exception& failure) {
        log::logMessage("mods: %s\n", failure.what());
    }
    if (modHost && modHost->mods.empty()) modHost.reset();
    ResourceSourceList modSources;
    if (modHost) {
        for (const auto& mod : modHost->mods) {
            const jvm::ModStatus& status = mod->status;
            log::logMessage("mods: %s: %.1f ms, %zu item(s), %zu block(s), %zu key(s), %zu handler(s)%s%s\n",
                            jvm::logLineText(jvm::modLabel(status)).c_str(), status.loadMillis,
                            mod->content.items.size(), mod->content.blocks.size(), mod->content.keys.size(),
                            status.eventHandlers.size(), status.problems.empty() ? "" : ", stopped: ",
                            jvm::logLineText(status.problems).c_str());
        }
        modSources = modHost->resourcePacks();
        resources.setSources(modSources);
        Language::setModNamespaces(modHost->resourceNamespaces());
        language.merge(resources, gameOptions.lang);
    }
    setModKeyBindings(jvm::modKeyBindings(modHost.get()));
    gameOptions.keyBindings.load(optionsStore);
    markStartupStep("language");

    // The font, built from the start-up task's data.
    Font font(fontTask.get());
    markStartupStep("font");
    for (const std::string& warning : font.warnings()) log::logMessage("font: %s\n", warning.c_str());
    log::logMessage("loaded %zu language strings\n", language.size());
    TextureManager textures(resources);
    if (badgeTask.valid()) {
        if (std::optional<Image> badge = badgeTask.get()) {
            textures.put("gui/title/edition.png", *badge);
            log::logMessage("title badge: %s\n", std::string(kEditionBadgeText).c_str());
        } else {
            log::logMessage("title badge: %s\n", "kept the original (unexpected edition.png layout)");
        }
    }
    markStartupStep("textures + badge");

    // The drawing objects.
    SpriteManager sprites(resources);
    markStartupStep("sprites");
    GuiRenderer guiRenderer;
    markStartupStep("gui renderer");
    PanoramaRenderer panoramaRenderer([&faceTasks](unsigned face) {
        std::optional<Image> image = faceTasks.at(face).get();
        if (!image) throw std::runtime_error("missing or broken panorama face " + PanoramaRenderer::faceLocation(face).toString());
        return std::move(*image);
    });
    markStartupStep("panorama renderer");
    Panorama panorama(panoramaRenderer);
    GuiGraphics graphics(guiRenderer, sprites, textures, font);
    // Strings drawn again frame after frame are one quad each (the same pixels): llvmpipe spends
    // about a microsecond of this thread on every glyph quad.
    graphics.setCachedTextRuns(true);
    // The sprites share atlas pages, and solid rectangles their white: llvmpipe charges this
    // thread tens of microseconds for each draw, and the HUD's hearts alone were a dozen.
    graphics.setSpriteAtlas(true);

    // The splash texts, and the run's generator of the title's splash and rare logo, seeded by
    // "--seed" when given.
    SplashManager splashes = splashTask.get();
    markStartupStep("splashes");
    std::mt19937 titleRandom(options_.seed ? *options_.seed : uint32_t(std::random_device{}()));
    std::optional<std::string> splash;
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        splash = splashes.pick(local.tm_mon + 1, local.tm_mday, titleRandom);
    }
    // One 32-bit draw times 2^-32: below 1, a chance of one in 10,000.
    const bool rareLogo = double(titleRandom()) * 0x1p-32 < 0.0001;

    // Audio: muted (an engine without a device) with "--mute", or a capture without "--audio";
    // otherwise the device of the options opens on the engine's own thread, and the main loop
    // reports the outcome.
    const bool muted = options_.mute || (options_.capturePath && !options_.audio);
    AudioEngine audio(muted ? AudioEngine::Mode::Offline : AudioEngine::Mode::Deferred, 48000);
    if (muted) {
        log::logMessage("audio: muted\n");
    } else {
        audio.selectDevice(gameOptions.soundDevice);
        audio.refreshDevices();
    }
    markStartupStep("audio (opening)");

    // Sounds: the player over the loaded registry, and the music timer with the next seed.
    const uint32_t soundSeed = options_.seed ? *options_.seed : uint32_t(std::random_device{}());
    SoundRegistry soundRegistry = soundsTask.get();
    const size_t soundEvents = soundRegistry.size();
    SoundPlayer soundPlayer(resources, audio, gameOptions, soundSeed, std::move(soundRegistry));
    MusicManager music(soundPlayer, gameOptions, soundSeed + 1);
    log::logMessage("sounds.json: %zu events\n", soundEvents);
    markStartupStep("sounds.json");

    // The navigator, whose click is the sound player's.
    ClientNavigator navigator(ClientNavigator::accessTo(window), [&soundPlayer] { soundPlayer.playClick(); },
                              options_.shiftHeld);
    // The now-playing toast, shown by the music callback when a track starts.
    NowPlayingToast toast;
    if (options_.musicToast) gameOptions.musicToast = 2;
    MainLoop* runningLoop = nullptr;  // set once the loop exists
    music.onTrackStarted = [&gameOptions, &language, &toast, &runningLoop](const std::string& track) {
        if (gameOptions.musicToast != 2) return;
        std::string key = track;
        std::replace(key.begin(), key.end(), '/', '.');
        toast.show(language.translate(key), runningLoop ? runningLoop->elapsedMs() : 0.0);
    };

    // The resource packs: the game folder's, and the per-user folder's when no game folder was given.
    std::vector<std::filesystem::path> extraPackFolders;
    if (!options_.gameDir) {
        std::error_code ignored;
        if (const std::optional<std::filesystem::path> data = dataDirectory()) {
            extraPackFolders.push_back(*data / "resourcepacks");
            std::filesystem::create_directories(extraPackFolders.back(), ignored);
        }
        std::filesystem::create_directories(gameFolder / "resourcepacks", ignored);
    }
    PackRepository packs = PackRepository::load(language, assets.found->folder, gameFolder, extraPackFolders);
    log::logMessage("resource packs: %zu available\n", packs.packs().size());
    markStartupStep("resource pack list");

    // The resource reloader and its thread; destroyed after the services, before the pack list.
    ReloadTargets reloadTargets;
    reloadTargets.resources = &resources;
    reloadTargets.packs = &packs;
    reloadTargets.language = &language;
    reloadTargets.font = &font;
    reloadTargets.textures = &textures;
    reloadTargets.sprites = &sprites;
    reloadTargets.panorama = &panoramaRenderer;
    reloadTargets.splashes = &splashes;
    reloadTargets.sounds = &soundPlayer;
    reloadTargets.replaceEditionBadge = !options_.javaEditionBadge;
    reloadTargets.languageCode = gameOptions.lang;
    reloadTargets.baseSources = resources.sources();
    ResourceReloader reloader(std::move(reloadTargets));

    // The services, the UI context and the request state of the screens.
    ScreenServices screenServices;
    screenServices.language = &language;
    screenServices.font = &font;
    screenServices.panorama = &panorama;
    screenServices.options = &gameOptions;
    screenServices.soundPlayer = &soundPlayer;
    screenServices.musicManager = &music;
    screenServices.playSound = [&soundPlayer](const std::string& event, int category, float volume, float pitch) {
        if (category < 0 || category >= int(kSoundSourceCount)) return;
        soundPlayer.play(event, SoundSource(category), volume, pitch);
    };
    screenServices.packs = &packs;
    screenServices.gameDir = gameFolder;
    screenServices.languages = listLanguages(resources);
    screenServices.modsDir = modsFolder;
    screenServices.modHost = modHost;
    if (options_.username && !options_.username->empty()) screenServices.playerName = *options_.username;
    if (options_.uuid) screenServices.playerUuid = *options_.uuid;
    screenServices.accessToken = options_.accessToken;
    screenServices.maxGuiScale = [this, &runningLoop] {
        int width = options_.windowWidth, height = options_.windowHeight;
        if (runningLoop && runningLoop->lastFramebufferWidth() > 0) {
            width = runningLoop->lastFramebufferWidth();
            height = runningLoop->lastFramebufferHeight();
        }
        return maxGuiScale(width, height);
    };
    screenServices.videoModes = [&window] { return window.videoModes(); };
    screenServices.applyResourcePacks = [&reloader, &gameOptions] {
        reloader.request(gameOptions.resourcePacks, gameOptions.lang);
    };
    // The saved selection loads in the background; the main loop applies it.
    if (!gameOptions.resourcePacks.empty()) reloader.request(gameOptions.resourcePacks, gameOptions.lang);
    // The mods' hand-over: the client's own record, their start event and the screen hook.
    bool modHookInstalled = false;
    if (modHost) {
        screenServices.restoreModState = [&modHost, &font, &language] {
            jvm::HostState state;
            state.textWidth = [&font](const std::string& text) { return font.width(text, false); };
            state.translate = [&language](const std::string& key) { return language.translate(key); };
            modHost->updateState(state);
        };
        screenServices.restoreModState();
        modHost->clientStarted();
        std::function<void(Screen&)> modScreenHook = [host = modHost](Screen& screen) {
            const std::string className = jvm::modScreenClassName(log::typeName(typeid(screen)));
            for (const jvm::ModScreenButton& entry : host->screenInit(className, screen.width, screen.height)) {
                jvm::ModRuntime* owner = entry.owner;
                const int32_t id = entry.button.id;
                screen.addButton(entry.button.label,
                                 Rect{entry.button.x, entry.button.y, entry.button.width, entry.button.height},
                                 [owner, id] { owner->pressButton(id); });
            }
        };
        Screen::swapInitHook(modScreenHook);
        modHookInstalled = true;
    }
    GameUiContext uiContext(screenServices);
    navigator.setUiContext(&uiContext);
    ClientRequests requests;
    requests.worldToOpen = options_.playWorld;
    requests.serverToJoin = options_.connectAddress;
    connectRequests(screenServices, requests);

    // The game session's host; "--play" asks for its world, which the first frame opens.
    SessionHostSetup hostSetup;
    hostSetup.services = &screenServices;
    hostSetup.navigator = &navigator;
    hostSetup.resources = &resources;
    hostSetup.window = &window;
    hostSetup.requests = &requests;
    hostSetup.options = &options_;
    hostSetup.gameFolder = gameFolder;
    SessionHost sessionHost(std::move(hostSetup));

    // The first screen, sized on the first frame; a world asked for at start-up has none over it.
    ScreenStack screens;
    const auto showTitle = [&screens, &navigator, &screenServices, &game, &splash, rareLogo] {
        TitleScreenOptions titleOptions;
        titleOptions.splash = splash;
        titleOptions.rareLogo = rareLogo;
        titleOptions.fadeIn = true;
        titleOptions.versionText = "Zuriredev " + game;
        screens.push_back(std::make_unique<TitleScreen>(navigator, screenServices, std::move(titleOptions)));
    };
    if (!requests.worldToOpen) showTitle();
    const auto showInGame = [&screens, &navigator, &screenServices] {
        screens.push_back(std::make_unique<InGameScreen>(navigator, screenServices));
    };

    // What a crash report tells about the run; removed again however the run ends.
    log::setCrashContext("options", [&gameOptions] {
        std::string text = "render distance " + std::to_string(gameOptions.renderDistance) + ", LODs ";
        text += gameOptions.lodsEnabled ? std::to_string(gameOptions.lodChunkRadius) + " chunks" : std::string("off");
        return text + ", language " + gameOptions.lang;
    });
    log::setCrashContext("screen", [&screens] {
        if (screens.empty()) return std::string("(none)");
        const Screen& top = *screens.back();
        return log::typeName(typeid(top)) + " (" + std::to_string(screens.size()) + " open)";
    });
    log::setCrashContext("window", [&window] {
        int width = 0, height = 0;
        window.framebufferSize(width, height);
        return std::to_string(width) + "x" + std::to_string(height) + " framebuffer, " +
               std::string(graphicsApiName(window.usesVulkan ? GraphicsApi::Vulkan : GraphicsApi::OpenGL)) +
               (window.isFocused() ? ", focused" : ", not focused");
    });
    log::setCrashContext("world", [&sessionHost] {
        if (!sessionHost.session()) return std::string("no world is open");
        return sessionHost.statusText();
    });
    // Removes the providers when an exception leaves the run.
    struct CrashContextGuard {
        ~CrashContextGuard() {
            for (const char* name : {"screen", "window", "options", "world"}) log::clearCrashContext(name);
        }
    } crashContextGuard;

    // The main loop.
    MainLoopServices services;
    services.options = &options_;
    services.window = &window;
    services.gameFolder = gameFolder;
    services.saveOptionsIfChanged = saveOptions;
    services.translate = [&language](const std::string& key) { return language.translate(key); };
    services.settings = [&gameOptions] {
        FrameSettings settings;
        settings.vsync = gameOptions.enableVsync;
        settings.fullscreen = gameOptions.fullscreen;
        settings.guiScale = gameOptions.guiScale;
        settings.maxFps = gameOptions.maxFps;
        settings.inactivityFpsLimit = gameOptions.inactivityFpsLimit;
        return settings;
    };
    services.setRenderDistance = [&gameOptions](int32_t chunks) { gameOptions.renderDistance = chunks; };
    services.selectPacks = [&gameOptions, &reloader](const std::vector<std::string>& ids) {
        gameOptions.resourcePacks = ids;
        reloader.request(gameOptions.resourcePacks, gameOptions.lang);
    };
    services.updateReload = [&reloader] { return reloader.update(); };
    services.reloadIdle = [&reloader] { return reloader.idle(); };
    services.afterFirstFrame = [&markStartupStep] {
        trimWorkingSet();
        markStartupStep("after trimming");
    };
    services.markStartupStep = markStartupStep;
    services.requests = &requests;
    services.sessions = &sessionHost;
    services.showTitle = showTitle;
    services.showInGame = showInGame;
    services.showDisconnected = [&screens, &navigator, &screenServices](const DisconnectNotice& notice, int w, int h) {
        pushDisconnectNotice(screens, navigator, screenServices, notice, w, h);
    };
    services.music = &music;
    services.sounds = &soundPlayer;
    services.audio = &audio;
    services.audioMuted = muted;

    // The input routing, with the "--mouse" position as the first cursor override.
    InputRouter::Inputs inputs;
    inputs.stack = &screens;
    inputs.options = &gameOptions;
    inputs.requests = &requests;
    inputs.saveOptionsIfChanged = saveOptions;
    inputs.cursorPosition = [&window](double& x, double& y) { window.cursorPosition(x, y); };
    inputs.windowSize = [&window](int& width, int& height) { window.windowSize(width, height); };
    inputs.isFullscreen = [&window] { return window.isFullscreen(); };
    inputs.session = [&sessionHost] { return sessionHost.session(); };
    InputRouter router(std::move(inputs), options_.mouse);
    services.setCursorOverride = [&router](double x, double y) { router.setCursorOverride(x, y); };

    MainLoopGui gui;
    gui.stack = &screens;
    gui.navigator = &navigator;
    gui.router = &router;
    gui.renderer = &guiRenderer;
    gui.graphics = &graphics;
    gui.font = &font;
    gui.toast = &toast;
    gui.options = &gameOptions;
    gui.hooks.saveOptionsIfChanged = saveOptions;
    gui.hooks.updatePanoramaSpeed = [&panorama, &gameOptions] { panorama.speed = float(gameOptions.panoramaScrollSpeed); };
    // The inventory key's screens over a played world (the maker picks the game mode's).
    screenServices.screenMakers.inventory = makeInventoryScreen;
    screenServices.screenMakers.creative = makeInventoryScreen;
    // A mod that opened its screen gets a ModScreen over the top screen; over a played world the
    // in-game screen opens it itself.
    if (modHost) {
        screenServices.screenMakers.modScreen = [&resources](ScreenNavigator& n, ScreenServices& s) -> std::unique_ptr<Screen> {
            return std::make_unique<ModScreen>(n, s, &resources);
        };
        gui.openModScreen = [&screens, &navigator, &screenServices, &resources] {
            if (!screenServices.modHost || !screenServices.modHost->hasOpenScreen() || screens.empty()) return;
            Screen* top = screens.back().get();
            if (navigator.hasPending() || dynamic_cast<ModScreen*>(top) || dynamic_cast<InGameScreen*>(top)) return;
            navigator.setScreen(std::make_unique<ModScreen>(navigator, screenServices, &resources));
        };
    }
    services.gui = &gui;

    int exitCode = 0;
    {
        MainLoop loop(std::move(services));
        runningLoop = &loop;
        // The loop's GUI size is the one the cursor is scaled to.
        router.setGuiSize(&loop.guiSize());
        window.onKey = [&router](int key, int action, int mods) { router.key(key, action, mods); };
        window.onChar = [&router](unsigned codePoint) { router.character(codePoint); };
        window.onMouseButton = [&router](int button, int action) { router.mouseButton(button, action); };
        window.onScroll = [&router](double dx, double dy) { router.scroll(dx, dy); };
        exitCode = loop.run();
        runningLoop = nullptr;
        // Shutdown, first: the loop's fences and scripted-input lists.
    }
    window.onKey = nullptr;
    window.onChar = nullptr;
    window.onMouseButton = nullptr;
    window.onScroll = nullptr;

    // Then the crash-report providers and the screens, from the bottom up; the rest goes in
    // reverse order of construction: the requests, the services, the pack list, the navigator,
    // the drawing objects, the font, the translation table, the window, the face futures, the
    // start-up pool, the resources and the options.
    for (const char* name : {"screen", "window", "options", "world"}) log::clearCrashContext(name);
    // A played world's screens hand back what they hold of it (a container screen's carried
    // stack), top first, before the session saves the world.
    if (sessionHost.session())
        for (auto it = screens.rbegin(); it != screens.rend(); ++it) (*it)->sessionEnding();
    for (std::unique_ptr<Screen>& screen : screens) screen.reset();
    screens.clear();
    // The pending requests, then the session (a local world is saved; its chunk pool joins),
    // before the services and the window it draws with.
    requests = ClientRequests{};
    sessionHost.endSession();
    // A recipe load still running (a short run on a cold cache) ends before the process does.
    joinRecipeLoading();
    // The services' mod functions, then the run's references to the mods' sources and the host;
    // the screen hook gives its reference back last.
    screenServices.restoreModState = nullptr;
    screenServices.modHost.reset();
    modSources.clear();
    modHost.reset();
    if (modHookInstalled) {
        std::function<void(Screen&)> none;
        Screen::swapInitHook(none);
    }
    return exitCode;
}

}  // namespace drovik
