// The painted push button: a background picture that follows the state (normal, hovered,
// disabled, default, default and hovered), an optional icon at the left and a title. The
// pictures come from the style ("image" under the state selectors) or from a set of five PNG
// resources named after one base name. A default button also answers the Return key. A button
// made focusable takes the keyboard focus, shows it with a ring once the keyboard moves it, and
// clicks on Space; a pressed button paints darker than a hovered one.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIImage.h"
#include "TBUIPControl.h"

class TBUIPButton : public TBUIPControl
{
    TB_CLASS(TBUIPButton, TBUIPControl)
public:
    // State indexes of the pictures and of the style URLs.
    enum : int
    {
        StateNormal = 0,
        StateHover = 1,
        StateDisabled = 2,
        StateDefault = 3,
        StateDefaultHover = 4,
        StateCount = 5,
    };

    // The style class, the state selectors after it, and what the button reads under them.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kStyleClass[] = u"button";
        static constexpr char16_t kOverClass[] = u"-over";
        static constexpr char16_t kDisabledClass[] = u"-disabled";
        static constexpr char16_t kDefaultClass[] = u"-default";
        static constexpr char16_t kDefaultOverClass[] = u"-default-over";
        static constexpr char16_t kImage[] = u"image";
        static constexpr char16_t kMargins[] = u"margins";
        static constexpr char16_t kInsets[] = u"insets";
        static constexpr char16_t kShadow[] = u"shadow";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kImage, TBUIPStyleKey::Kind::Image, true},
            {kOverClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {kDisabledClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {kDefaultClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {kDefaultOverClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kColor, TBUIPStyleKey::Kind::Color, true},
            {kDisabledClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kMargins, TBUIPStyleKey::Kind::Rect, true},
            {u"", kInsets, TBUIPStyleKey::Kind::Rect, true},
            {u"", kShadow, TBUIPStyleKey::Kind::Flag, false},
        };
    };

    // The title is the localised "Title"; the pictures come from the style.
    TBUIPButton(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPButton() override;

    // The title's extent in the "button" font plus the insets, widened by the icon, and never
    // smaller than the normal picture.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Image", "Default", "Label", "class", "IconURL", "IconHoverURL", "Focusable" after the control's
    // attributes, which see no "class" (the style class stays "button"). 1 only when the
    // control's part fails.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // A default button takes the key (0) and, enabled, clicks; any other passes it on (1).
    u32 OnReturnKey() override;
    // Focusable, enabled and visible.
    bool AcceptsFocus() override;
    void OnFocus() override;
    void OnUnfocus() override;
    // Tab and Shift+Tab redraw: the ring may show from now on.
    void OnKeyDown(TBString const& key) override;
    // Space clicks.
    void OnKeyPress(TBString const& key) override;
    TBString GetStyleName() override;
    void OnEnter() override;
    void OnLeave() override;
    // Enabled: Click inside a busy section; no slow-double-click test.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    TBString GetDumpText() override;

    // An equal text changes nothing; else redraws and relayouts.
    void SetTitle(TBString const& title);
    TBString const& GetTitle() const { return m_title; }
    bool IsDefault() const { return m_default != 0; }
    void SetDefault(bool isDefault);
    // Whether the button takes the keyboard focus; off, as for any control, until set.
    void SetFocusable(bool focusable) { m_focusable = focusable ? 1 : 0; }
    bool IsFocusable() const { return m_focusable != 0; }
    // Holds the focus and the keyboard has moved it: the ring shows.
    bool ShowsFocus();
    // The hover look without the pointer over the button.
    void SetHighlighted(bool highlighted);
    bool IsHighlighted() const { return m_highlighted != 0; }
    // Replaces the style's font size; -1: none.
    void SetFontSize(i32 size);
    i32 GetFontSize() const { return m_fontSize; }

    // The five style URLs of the selector made of the style class and the suffix; owned
    // pictures are dropped.
    void LoadStyleImages(TBString const& suffix);
    // Owned pictures from the resources base + "N.png", "H.png", "D.png", "Def.png" (else
    // "N.png" again), "P.png"; one that does not load stays empty.
    void LoadImageSet(TBString const& base);
    // The state the button paints in now.
    int GetStateIndex();
    // Owned pictures, or the style URL's through the image cache (null when it fails).
    R<TBUIImage> GetStateImage(int index);
    TBString const& GetStateImageURL(int index) const { return m_imageURLs[index]; }
    bool OwnsImages() const { return m_ownsImages != 0; }

private:
    TBString _PaintSelector();

    u32 m_default;
    u32 m_highlighted;
    u32 m_focusable;
    i32 m_fontSize;
    TBString m_classSuffix;
    TBString m_title;
    TBObjectDeleteHandler<TBUIImage> m_images[StateCount];
    TBString m_imageURLs[StateCount];
    TBString m_iconURL;
    TBString m_iconHoverURL;
    u8 m_ownsImages;
};
