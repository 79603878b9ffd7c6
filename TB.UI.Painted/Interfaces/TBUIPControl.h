// The base of the painted widgets that the user operates or reads: a description (the tooltip
// text), text, shadow and background colours and the font kept in the widget's style under
// selectors built from its style class, the XML attributes common to all controls, an optional
// real double-click event, and drags: a named item or an object through the drag-and-drop
// manager, or Click repeated while the pointer is held and moved.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIPStyleKey.h"
#include "TBUIPWidget.h"

class TBTimerEvent;

class TBUIPControl : public TBUIPWidget
{
    TB_CLASS(TBUIPControl, TBUIPWidget)
public:
    // The keys of the colours and the font, under the style class; the controls' own key lists
    // extend this one.
    struct StyleKeys
    {
        static constexpr char16_t kTextClass[] = u"-text";
        static constexpr char16_t kShadowClass[] = u"-shadow";
        static constexpr char16_t kBackgroundClass[] = u"-background";
        static constexpr char16_t kColor[] = u"color";
        static constexpr char16_t kFont[] = u"font";
        // The pieces of kFont that SetFont writes.
        static constexpr char16_t kFontFamily[] = u"font-family";
        static constexpr char16_t kFontSize[] = u"font-size";
        static constexpr char16_t kFontWeight[] = u"font-weight";
        static constexpr char16_t kFontUnderlined[] = u"font-underlined";
        static constexpr TBUIPStyleKey kTable[] = {
            {kTextClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kShadowClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kBackgroundClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kFont, TBUIPStyleKey::Kind::Font, false},
        };
    };

    // The description is the localised text of the key "Description".
    TBUIPControl(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops the repeat timer.
    ~TBUIPControl() override;

    // "Background", "TextColor", "DragAndDrop" and "DoubleClick" after the widget's attributes;
    // a colour that does not parse fails with "ParseHex.BadFormat".
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetDescription(TBPoint2 const& point) override;
    void OnEnter() override;
    void OnLeave() override;
    // Fires DoubleClick when enabled by the attribute; else the widget's (nothing).
    void OnDoubleClick(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    R<TBUIPWidget> GetDragWidget() override;
    // Writes the "-text" colour and its contrast as the "-shadow" colour.
    virtual void SetTextColor(TBUIColor const& color);
    // Controls that measure their text override it.
    virtual void OnFontChanged();

    void SetDescription(TBString const& description);
    TBUIFont GetFont();
    // Writes family, size, weight and underline; italic and strikethrough are not written.
    void SetFont(TBUIFont const& font);
    TBUIColor GetTextColor();
    TBUIColor GetShadowColor();
    TBUIColor GetBackgroundColor();
    void SetBackgroundColor(TBUIColor const& color);
    // 1 without a change when the text is no colour.
    [[nodiscard]] u32 SetTextColorText(TBString const& text);
    // Alignment bits (TBRect's) from the letters L, R, T, B anywhere in a layout text, any case;
    // none, or an empty text, centres.
    static i32 AlignmentFromText(TBString const& text);

    // What the controls built on this one set.
    void SetDragObject(R<TBObject> const& object) { m_dragObject = object; }
    // Milliseconds between repeated Clicks while a drag is held; 0: no repeat.
    void SetRepeatInterval(i32 milliseconds) { m_repeatInterval = milliseconds; }
    TBString const& GetDragAndDropText() const { return m_dragAndDrop; }
    bool IsDoubleClickEnabled() const { return m_doubleClick != 0; }
    bool IsRepeating() const;

    // The drag-and-drop manager's current drag (TBDragAndDropManager).
    static TBString GetDraggedName();
    static R<TBObject> GetDraggedObject();
    static R<TBUIPWidget> GetDragSource();

protected:
    // What a pressable control (button, icon, navigator or flat button) does with the pointer.
    enum class Pointer
    {
        Enter,
        Leave,
        Click,
    };
    // The pointing hand shows while the pointer is over the enabled control.
    static constexpr u32 kPressHand = 1;
    // Click is posted, so that its handlers run after the pointer event; without this flag it
    // is fired under the wait cursor.
    static constexpr u32 kPressPosted = 2;
    // Enter and Leave run the control's own handling; a click on an enabled control redraws it
    // and raises Click. The handlers may delete the control: nothing of it is touched after them.
    void OnPressablePointer(Pointer pointer, u32 flags);

private:
    void _OnRepeat(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    TBString m_dragAndDrop;
    R<TBObject> m_dragObject;
    R<TBUIPWidget> m_dragWidget;
    i32 m_repeatInterval;
    TBString m_description;
    TBObjectDeleteHandler<TBTimerEvent> m_repeatTimer;
    u32 m_doubleClick;
};
