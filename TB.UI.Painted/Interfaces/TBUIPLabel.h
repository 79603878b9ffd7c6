// The painted text control: one text in the control's font and text colour, optionally wrapped,
// optionally shortened with "..." when too wide, optionally shadowed, and optionally reacting to
// the pointer (hover colour, hand cursor, underline). Its natural size is its measured text,
// cached until the text, level, wrap mode or font changes.
#pragma once

#include "TBUIPControl.h"
#include "TBVector2.h"

class TBUIPLabel : public TBUIPControl
{
    TB_CLASS(TBUIPLabel, TBUIPControl)
public:
    enum : i32
    {
        EllipsisNone = 0,
        EllipsisStart = 1,
        EllipsisMiddle = 2,
        EllipsisEnd = 3,
    };

    // The level classes ("label-level" and the level's number, shared by the controls that show a
    // label level) and what the label reads under them.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kLabelClass[] = u"label";
        static constexpr char16_t kLevelClass[] = u"label-level";
        static constexpr char16_t kColorHighlight[] = u"color-highlight";
        static constexpr char16_t kShadow[] = u"shadow";
        static constexpr TBUIPStyleKey kTable[] = {
            {kLabelClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kLabelClass, kFont, TBUIPStyleKey::Kind::Font, true},
            {kLevelClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kLevelClass, kFont, TBUIPStyleKey::Kind::Font, true},
            {kLevelClass, kShadow, TBUIPStyleKey::Kind::Flag, true},
            {kLevelClass, kColorHighlight, TBUIPStyleKey::Kind::Color, false},
            {u"", kColorHighlight, TBUIPStyleKey::Kind::Color, false},
        };
    };

    // The text is the localised "Title" (the name when there is none); colours and font from
    // the style "label-level0".
    TBUIPLabel(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPLabel() override;

    // The natural size: the whole text measured unbroken.
    TBVector2 GetMinSize() override;
    // A wrapping label: the text broken at the width; otherwise the natural size.
    TBVector2 GetMinSize(float width) override;
    // "Level", "style", "TextColor", "TextColorHighlight", "Wrap", "Ellipsis", "Pickable",
    // "Align", "Title", "Hyperlink" after the control's attributes. 1 when the control's part
    // fails, the inline style does not parse or a highlight colour is no colour.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnEnter() override;
    void OnLeave() override;
    // Fires DoubleClick, always.
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    // Only a pickable, enabled label is hit.
    bool HitTest(TBPoint2 const& point) override;
    void OnFontChanged() override;
    TBString GetDumpText() override;

    // A change relayouts and redraws. Returns 0.
    u32 SetText(TBString const& text);
    TBString const& GetText() const { return m_text; }
    // Colours and font from the style "label-level" + level.
    void SetLevel(i32 level);
    i32 GetLevel() const { return m_level; }
    void SetWrap(bool wrap);
    bool IsWrap() const { return m_wrap != 0; }
    // "None", "Start", "Middle", "End"; any other text changes nothing.
    void SetEllipsis(TBString const& mode);
    i32 GetEllipsis() const { return m_ellipsis; }
    void SetPickable(bool pickable) { m_pickable = pickable ? 1 : 0; }
    bool IsPickable() const { return m_pickable != 0; }
    // "true" or "false"; any other text changes nothing. Returns 0.
    u32 SetHyperlink(TBString const& text);
    i32 GetAlign() const { return m_align; }
    TBUIColor GetHighlightColor() const { return m_highlightColor; }

    // The text as a width would show it: shortened by whole characters from the mode's end
    // with "..." put in, until it fits or stops getting narrower. Measured with the label's
    // font by the label's measurer.
    TBString GetShownText(float width);

private:
    // Forgets both measured sizes.
    void _ResetCache();
    TBString _LevelSelector() const;
    // Text colour, hover colour and font of the level's style.
    void _ApplyLevelStyle();
    [[nodiscard]] u32 _ApplyInlineStyle(TBString const& style);

    u32 m_pickable;
    u32 m_hyperlink;
    TBUIColor m_highlightColor;
    i32 m_level;
    i32 m_align;
    u32 m_wrap;
    i32 m_ellipsis;
    TBString m_text;
    TBVector2 m_naturalSize;
    TBVector2 m_wrappedSize;
    float m_wrappedFor;
};
