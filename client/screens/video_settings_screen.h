#pragma once
// The video settings: page tabs under the title "Drovik", a search bar, the option rows of the
// page (or the search results), a details panel with the option's description and cost, and
// Undo, Apply and Done. It edits the working copy of its VideoSettingsModel and writes the
// changed values into the live options on Apply. Its sixth page, Developer, shows the frame
// statistics of the running game and the Highest FPS Test. It draws through VideoCanvas, so
// tests record its drawing. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/screens/video_settings_model.h"
#include "client/ui/screen.h"

namespace drovik {

class EditBox;
struct FrameSamples;
struct ScreenServices;

// What the screen draws with: filled rectangles, text, widths and clipping.
class VideoCanvas {
public:
    virtual ~VideoCanvas() = default;
    virtual void fill(int x0, int y0, int x1, int y1, uint32_t argb) = 0;
    virtual void text(const std::string& text, float x, float y, uint32_t argb, bool shadow, bool bold) = 0;
    virtual int width(const std::string& text, bool bold) = 0;
    virtual void setScissor(int x0, int y0, int x1, int y1) = 0;
    virtual void clearScissor() = 0;
    virtual void pushScissor(int x0, int y0, int x1, int y1) = 0;
    virtual void popScissor() = 0;
};

// The figures of the Developer page, read from the running game each frame.
struct DeveloperFigures {
    FrameSamples* samples = nullptr;  // cleared by Reset counts and the test
    double cpuMs = 0;
    double gpuMs = 0;
    int loadedChunks = 0, sectionsTotal = 0, sectionsDrawn = 0;
    uint64_t meshBytes = 0, blockBytes = 0, pictureBytes = 0;
    int jobsWaiting = 0, jobsInFlight = 0, drawCalls = 0;
    // The far terrain's; 0 while there is none.
    uint32_t tilesDrawn = 0, tilesLoaded = 0, tilesBuilding = 0, triangles = 0, levels = 0;
    double lodMemoryMB = 0, lodUpdateMs = 0, lodDrawMs = 0, tileJobMs = 0;
    int threads = 0;
    uint64_t processBytes = 0;
};

// The drawing helpers of the screen.
void drawOutline(VideoCanvas& c, int x1, int y1, int x2, int y2, uint32_t argb);
void drawHoverGlow(VideoCanvas& c, int x, int y, int w, int h, float t);
void drawPanelButton(VideoCanvas& c, int x, int y, int w, int h, const std::string& label, bool enabled, bool selected,
                     bool centred, float hover);
void drawArrow(VideoCanvas& c, float x, float y, float size, bool pointsLeft, uint32_t argb);
std::string formatFixed(double value, int decimals);
std::string optionValueText(const VideoSettingsModel::Option& option, int value);
std::vector<std::string> wrapLines(VideoCanvas& c, const std::string& text, int width);

class VideoSettingsScreen : public Screen {
public:
    VideoSettingsScreen(ScreenNavigator& navigator, ScreenServices& services);
    ~VideoSettingsScreen() override;

    bool confirmOpen = false;
    std::string status;
    ScreenServices& services;
    std::unique_ptr<VideoSettingsModel> model;
    int listX = 0, listY = 0, listW = 0, listH = 0;
    int detailsX = 0, detailsY = 0, detailsW = 0;
    int searchX = 0, searchW = 0;
    int doneX = 0, applyX = 0, undoX = 0, footerY = 0;
    int doneW = 0, applyW = 0, undoW = 0;
    EditBox* searchBox = nullptr;
    // The Developer page's figures; false while no game runs. The client's reads the services'
    // session; tests replace it.
    std::function<bool(DeveloperFigures&)> figures;

    void init() override;
    void layout();
    void selectPage(int page);
    void setQuery(const std::string& text);
    void applyChanges();
    void undoChanges();
    bool dirty() const;

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // Steps 2 to 6 and 8 of a frame on any canvas; `widgets` is step 7 (the search box and the
    // tooltip), which render passes.
    void renderTo(VideoCanvas& c, int mouseX, int mouseY, const FrameTime& frame, const std::function<void()>& widgets = {});
    bool mouseClicked(double x, double y, int button) override;
    void mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    bool mouseScrolled(double x, double y, double delta) override;
    bool keyPressed(int key, int mods) override;
    void onClose() override;

    // The report and the Highest FPS Test section (render's step 4 on the Developer page).
    void drawDeveloperPage(VideoCanvas& c);
    // The option the details panel shows after the last frame; null for none.
    VideoSettingsModel::Option* detailsOption = nullptr;

private:
    struct Section {
        std::string heading;
        std::vector<VideoSettingsModel::Option*> options;
    };
    std::vector<Section> sections() const;
    void drawList(VideoCanvas& c, int mouseX, int mouseY, double timeMs);
    void drawRow(VideoCanvas& c, VideoSettingsModel::Option& option, int y, bool hovered, int mouseX, double timeMs);
    void drawDetails(VideoCanvas& c);
    void drawConfirm(VideoCanvas& c);
    bool clickDeveloper(double x, double y);
    void clearSamples();
    int controlWidth() const;
    int thumbHeight() const;
    bool runningSeen_ = false;  // the test's running flag at the last frame
    VideoSettingsModel::Option* hoveredOption_ = nullptr;  // the row under the mouse this frame
};

}  // namespace drovik
