// A clickable picture with a title in one of three layouts: the picture alone, the picture above
// its title, or the picture at the left with the title beside it. A highlighted state (set by its
// owner) and a highlight colour: for the highlighted and hovered looks it keeps a copy of its
// picture recoloured to the highlight colour's hue and saturation. Without a picture it is a text
// button with flat or glossy backgrounds. Its looks come from the style selectors "icon" and
// "icon-largetext", whatever its style class.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIImage.h"
#include "TBUIPControl.h"

class TBUIPIcon : public TBUIPControl
{
    TB_CLASS(TBUIPIcon, TBUIPControl)
public:
    enum : i32
    {
        LayoutIcon = 0,
        // The picture above the title.
        LayoutLarge = 1,
        // The picture at the left, the title beside it.
        LayoutLargeText = 2,
    };

    // The two classes of the icon's looks and what it reads under them.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kIconClass[] = u"icon";
        static constexpr char16_t kLargeTextClass[] = u"icon-largetext";
        static constexpr char16_t kBackgroundActive[] = u"background-active";
        static constexpr char16_t kBackgroundOver[] = u"background-over";
        static constexpr char16_t kShiny[] = u"shiny";
        static constexpr char16_t kShadow[] = u"shadow";
        static constexpr TBUIPStyleKey kTable[] = {
            {kIconClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kIconClass, kFont, TBUIPStyleKey::Kind::Font, true},
            {kIconClass, kBackgroundActive, TBUIPStyleKey::Kind::Color, true},
            {kIconClass, kBackgroundOver, TBUIPStyleKey::Kind::Color, true},
            {kLargeTextClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kLargeTextClass, kFont, TBUIPStyleKey::Kind::Font, true},
            {kLargeTextClass, kBackgroundActive, TBUIPStyleKey::Kind::Color, true},
            {kLargeTextClass, kBackgroundOver, TBUIPStyleKey::Kind::Color, true},
            {kIconClass, kShiny, TBUIPStyleKey::Kind::Flag, true},
            {kIconClass, kShadow, TBUIPStyleKey::Kind::Flag, true},
        };
    };

    // The title is the localised "Title", by default the name.
    TBUIPIcon(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes the picture and its recoloured copy.
    ~TBUIPIcon() override;

    // The measured title (icon font, plus 8 each way), the picture's size, or both by the
    // layout; (0, 0) for an unknown layout.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // After the control's attributes: "HighlightColor" (a bad text is ignored), "Icon" (a
    // "tbcm:" location read as a stream: one that cannot be opened fails; else a resource path;
    // a picture that does not load stays empty), "Mode" ("Large", "LargeText" with the
    // localised "Description" as title, else the icon alone), "bg" (the background colour, the
    // text in its contrast colour; one that is no colour fails) and "Label" (the title).
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // The hand while enabled.
    void OnEnter() override;
    void OnLeave() override;
    // Enabled: Click inside a busy section; every click fires.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // Takes the picture over (null: none) and makes its recoloured copy again.
    void SetImage(TBUIImage* image);
    void SetTitle(TBString const& title);
    void SetLayout(i32 layout);
    void SetHighlighted(bool highlighted);
    // The copy is not made again: set it before the picture.
    void SetHighlightColor(TBUIColor const& color) { m_highlightColor = color; }
    // The copy of the picture in the highlight colour's hue and saturation, shading and alpha
    // kept; none for a picture without pixels or whose top-left pixel is transparent.
    void RebuildHighlight();

    TBString const& GetTitle() const { return m_title; }
    i32 GetLayout() const { return m_layout; }
    bool IsHighlighted() const { return m_highlighted != 0; }
    TBUIColor const& GetHighlightColor() const { return m_highlightColor; }
    R<TBUIImage> GetImage() const { return R<TBUIImage>(m_image.Get()); }
    R<TBUIImage> GetHighlightedImage() const { return R<TBUIImage>(m_highlightedImage.Get()); }
    // "icon-largetext" in the LargeText layout, else "icon".
    TBString GetSelector() const;
    TBUIFont GetIconFont();
    // Highlighted XOR pressed.
    bool IsActive() const;

private:
    void _PaintText(TBUIPainter& painter, TBRect const& rect);
    // The active background, else the hover background; glossy when asked.
    void _FillState(TBUIPainter& painter, TBRect const& rect, TBString const& selector, bool glossy);

    TBUIColor m_highlightColor;
    i32 m_layout;
    TBObjectDeleteHandler<TBUIImage> m_image;
    TBObjectDeleteHandler<TBUIImage> m_highlightedImage;
    TBString m_title;
    u32 m_highlighted;
};
