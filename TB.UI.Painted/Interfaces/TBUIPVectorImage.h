// A painted control that shows one SVG drawing named by a URL ("Source"), read once when it is
// first painted. "Mode" places it: "Stretch" (the default) makes the drawing's bounds fill the
// rectangle, "Fit" and "Fill" scale it uniformly to fit inside or to cover, centred; any other
// mode draws it at its own coordinates. Layouts set both through the published setters
// SetSource and SetMode.
#pragma once

#include "TBSVGGraphic.h"
#include "TBUIPControl.h"

class TBUIPVectorImage : public TBUIPControl
{
    TB_CLASS(TBUIPVectorImage, TBUIPControl)
public:
    static constexpr char16_t kModeFit[] = u"Fit";
    static constexpr char16_t kModeFill[] = u"Fill";
    static constexpr char16_t kModeStretch[] = u"Stretch";

    // Publishes SetSource and SetMode to scripts once per process.
    TBUIPVectorImage(TBString const& name, R<TBWUIContainer> const& parent);

    TBVector2 GetMinSize() override;
    TBVector2 GetMinSize(float width) override;
    // The element's attributes through the published setters only; 1 when one of them fails.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // Reads the source on the first paint after it was set: a source that cannot be opened, or
    // a drawing that does not parse, is written to the console as a "## " line and not tried
    // again; what was read of a bad drawing is drawn.
    void Paint(TBUIPainter& painter) override;

    // A different source is read on the next paint.
    void SetSource(TBString const& source);
    TBString const& GetSource() const { return m_source; }
    void SetMode(TBString const& mode);
    TBString const& GetMode() const { return m_mode; }
    bool IsLoaded() const { return m_loaded != 0; }

    // The drawing's place in a rectangle of that size: false when nothing is to be drawn.
    static bool GetPlacement(TBString const& mode, TBRect const& bounds, TBVector2 const& size,
                             TBTransform2& transform);

private:
    void _Load();

    TBString m_source;
    u32 m_loaded;
    TBSVGGraphic m_graphic;
    TBString m_mode;
};
