// What the tests of the row views share: a painter that records the texts drawn and the fills
// made (with a clip of its own), a listener that names the events it hears, and a PNG of a
// scene for a person to look at.
#pragma once

#include "../../TB.UI.Graphics/Tests/Support/TBTestPainter.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestPng.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestScreens.h"
#include "TBEventSource.h"
#include "TBTestString.h"
#include "TBUIPTestScene.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class TBUIPRecordingPainter : public TBTestPainter
{
public:
    struct Text
    {
        std::string text;
        TBRect rect;
        u32 color;
    };

    explicit TBUIPRecordingPainter(TBRect const& bounds) : m_bounds(bounds) { (void)ApplyState(); }

    u32 DrawText(TBString const& text, TBRect const& rect, int, int) override
    {
        texts.push_back(Text{std::string(TBTestUTF8(text)), rect, GetColor().GetValue()});
        return 0;
    }
    u32 FillRect(TBRect const& rect) override
    {
        fills.push_back(rect);
        return 0;
    }
    u32 DrawImage(R<TBUIImage> const& image, TBRect const& source, TBRect const& dest, int mode,
                  TBUIColor const& color) override
    {
        images.push_back(dest);
        return TBTestPainter::DrawImage(image, source, dest, mode, color);
    }
    using TBTestPainter::DrawImage;
    TBRect GetBounds() override { return m_bounds; }

    std::vector<Text> texts;
    std::vector<TBRect> fills;
    std::vector<TBRect> images;

private:
    TBRect m_bounds;
};

// The first text drawn at least partly below the widget's top edge; "" for none.
inline std::string TBUIPFirstTextInView(TBUIPRecordingPainter const& painter)
{
    for (TBUIPRecordingPainter::Text const& t : painter.texts)
        if (t.rect.bottom > 0.0f)
            return t.text;
    return std::string();
}

// Names of the events heard, in order, with the boxed int argument when there is one.
class TBUIPEventNames : public TBObject
{
    TB_CLASS(TBUIPEventNames, TBObject)
public:
    void Listen(TBEventSource* source, TBEvent const& event)
    {
        source->Connect(R<TBObject>(this), event, &TBUIPEventNames::_On, R<TBObject>());
    }
    std::vector<std::string> names;

private:
    void _On(R<TBObject> const&, TBEvent const& event, R<TBObject> const&)
    {
        names.push_back(std::string(TBTestUTF8(TBString(event.GetName()))));
    }
};

// A captured window (0xAARRGGBB, rows from the top) kept with the other screens of the build
// folder (TB_BINARY_DIR), when that is set.
inline void TBUIPSaveCapture(std::vector<uint32_t> const& argb, int width, int height, char const* name)
{
    TBTestKeepScreen(argb, width, height, name);
}

// The scene's last capture kept with the screens of the build folder.
inline void TBUIPSaveShot(TBUIPScene const& scene, int width, int height, char const* name)
{
    std::vector<uint32_t> argb;
    argb.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            argb.push_back(scene.Pixel(x, y));
    TBUIPSaveCapture(argb, width, height, name);
}
