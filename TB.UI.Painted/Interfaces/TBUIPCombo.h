// The painted combo box: a one-line field showing a current text with an arrow square at its
// right end. A click on the arrow (or anywhere on a choice-only combo) opens a popup list of the
// entries; a click on the text part of an editable combo opens the floating editor over it. In
// value mode the text is a value shown in the number format, and the popup lists labels that
// stand for the values of the items.
#pragma once

#include "TBEvent.h"
#include "TBNumericFormat.h"
#include "TBTList.h"
#include "TBUIPControl.h"

class TBUIPItemBrowser;
class TBUIPainter;
class TBWUIWindow;

class TBUIPCombo : public TBUIPControl
{
    TB_CLASS(TBUIPCombo, TBUIPControl)
public:
    // Looks.
    static constexpr i32 kLookStrong = 0;
    static constexpr i32 kLookLight = 1;
    static constexpr i32 kDefaultVisibleChars = 8;

    // The combo's selectors after its style class and what it reads under them; the popup list's
    // colours are read under a prefix (kBrowserPrefix after the class) and one of the kBrowser...Class
    // names.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kStyleClass[] = u"combo";
        static constexpr char16_t kBorderClass[] = u"-border";
        static constexpr char16_t kHighlightClass[] = u"-highlight";
        static constexpr char16_t kMarginsClass[] = u"-margins";
        static constexpr char16_t kBrowserClass[] = u"-browser";
        static constexpr char16_t kBrowserPrefix[] = u"-browser-";
        static constexpr char16_t kMargins[] = u"margins";
        static constexpr char16_t kImage[] = u"image";
        static constexpr char16_t kShape[] = u"shape";
        static constexpr char16_t kShapeHighlight[] = u"shapeHighlight";
        static constexpr char16_t kScrollbar[] = u"scrollbar";
        static constexpr char16_t kBrowserHighlightClass[] = u"highlight";
        static constexpr char16_t kBrowserPrehighlightClass[] = u"prehighlight";
        static constexpr char16_t kBrowserThumbnailBackgroundClass[] = u"thumbnailbackground";
        static constexpr char16_t kBrowserViewClass[] = u"view";
        static constexpr char16_t kBrowserViewTextClass[] = u"viewText";
        static constexpr char16_t kBrowserViewTextPrehighlightClass[] = u"viewTextPrehighlight";
        static constexpr char16_t kBrowserViewTextHighlightClass[] = u"viewTextHighlight";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kMargins, TBUIPStyleKey::Kind::Rect, true},
            {kTextClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kBackgroundClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kBorderClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kHighlightClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kHighlightClass, kImage, TBUIPStyleKey::Kind::Image, true},
            {u"", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"", kShape, TBUIPStyleKey::Kind::Image, false},
            {u"", kShapeHighlight, TBUIPStyleKey::Kind::Image, false},
            {kMarginsClass, kMargins, TBUIPStyleKey::Kind::Rect, false},
            {kBrowserClass, kScrollbar, TBUIPStyleKey::Kind::Text, false},
            {u"-browser-highlight", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-browser-prehighlight", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-browser-thumbnailbackground", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-browser-view", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-browser-viewText", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-browser-viewTextPrehighlight", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-browser-viewTextHighlight", kColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPCombo(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes the open editor or popup.
    ~TBUIPCombo() override;

    static TBEvent GetChoiceEvent();
    static TBEvent GetTextChangedEvent();
    static TBEvent GetTextKillFocusEvent();

    // ---- Toolkit and painted operations
    // The text part only: no room is added for the arrow unless the width follows the text.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "VisibleChars", "Editable" (only "true" makes it editable) and "Look" ("Strong" or
    // "Light"; anything else is ignored) after the control's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    void OnEnter() override;
    void OnLeave() override;
    // Keeps the highlighted flag that the click decides on: the whole field when choice-only,
    // only the arrow square when editable.
    void OnMoveOver(TBPoint2 const& point) override;
    // The point is not read: the highlighted flag says arrow or text part.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    // ---- Handlers of the open editor and popup
    // From the floating editor: commits its text (or value) and fires TextChanged. From the
    // popup's browser: takes the chosen entry, fires Choice and TextChanged while the combo
    // lives, and closes the popup.
    virtual void OnChanged(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // From the floating editor: commits, deletes the editor and fires TextKillFocus. From the
    // popup window: deletes it, no event.
    virtual void OnLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    // ---- Content
    // A different text, or any text in value mode: stored, value mode left. Returns 0.
    u32 SetText(TBString const& text);
    TBString const& GetText() const { return m_text; }
    // Enters value mode and shows the value in the number format; the same value in value mode
    // changes nothing. Returns 0.
    u32 SetValue(float value);
    float GetValue() const { return m_value; }
    bool IsValueMode() const { return m_valueMode != 0; }
    // Text mode: the entries. Value mode: the values as decimal texts, parallel to the labels.
    void SetItems(TBTList<TBString> const& items) { m_items = items; }
    TBTList<TBString> const& GetItems() const { return m_items; }
    // Value mode: the entries of the popup, label i standing for item i.
    void SetLabels(TBTList<TBString> const& labels) { m_labels = labels; }
    // The format of the value's text; it shows at the next SetValue.
    void SetNumberFormat(TBNumericFormat const& format) { m_format = format; }
    // The popup's entries: the labels in value mode, else the items.
    TBTList<TBString> const& GetEntries() const { return m_valueMode ? m_labels : m_items; }

    // ---- Configuration
    // Below 1 the width follows the text.
    void SetVisibleChars(i32 count);
    i32 GetVisibleChars() const { return m_visibleChars; }
    void SetEditable(bool editable);
    bool IsEditable() const { return m_choiceOnly == 0; }
    void SetLook(i32 look);
    i32 GetLook() const { return m_look; }
    bool IsHighlighted() const { return m_highlighted != 0; }
    // The floating editor or popup window open now, or null.
    TBObject* GetOpen() const { return m_open.Get(); }
    // The open popup window, or null.
    TBWUIWindow* GetPopup() const;

    // ---- Popup helpers, shared with the other drop-down widgets
    // A new hidden "Popup" window: floating, no parent, above the window of the owner container.
    static TBWUIWindow* NewPopupWindow(R<TBWUIContainer> const& owner);
    // The height of a popup list of count rows of this pitch: count x pitch + 2, at least 100;
    // above 300 the whole rows that fit in 300, + 2.
    static float GetPopupListHeight(float pitch, i32 count);
    // The screen rectangle of a popup of width x height whose top is at the anchor's coordinate
    // top, or of one above the anchor (bottom on its top edge) when that would cross the bottom
    // of the desktop. Nothing moves it sideways.
    static TBRect PlacePopup(R<TBWUIWidget> const& anchor, float width, float height, float top);
    // The list of a popup window: a painted root "Root" in the style source's style filling the
    // window; an item browser "Browser" filling the root in its details view, without header or
    // sorting, coloured from the source's colorPrefix + "highlight", "prehighlight",
    // "thumbnailbackground", "view", "viewText", "viewTextPrehighlight" and "viewTextHighlight";
    // and a vertical scroll bar "Scroll" (the skinned one when asked) attached to it, at the
    // cell's right edge over it. The caller gives the view and the entries.
    static TBUIPItemBrowser* BuildPopupList(TBWUIWindow* window, TBWUIWidget* styleSource,
                                            TBString const& colorPrefix, bool skinnedBar);

protected:
    // Builds and shows the popup of the entries below the combo, or above it when it would
    // cross the bottom of the desktop.
    virtual void OpenPopup();
    // The floating editor over the combo.
    virtual void OpenEditor();
    // The open editor or popup goes, without an event.
    void CloseOpen();
    void SetHighlighted(bool highlighted);
    // The screen rectangle of a popup of width x height whose top is at the combo's top
    // coordinate top, or of one above the combo (bottom on its top edge) when that would cross
    // the bottom of the desktop.
    TBRect GetPopupScreenRect(float width, float height, float top);
    // The choice branch of OnChanged, for the browser of the popup.
    void ChooseFrom(TBUIPItemBrowser* browser);
    // Whether the shown state is idle Light: look Light, not hovered, nothing open.
    bool IsIdleLight() const;

    i32 m_visibleChars;
    i32 m_look;
    u32 m_highlighted;
    R<TBObject> m_open;
    TBString m_text;
    // 1 = choice only.
    u32 m_choiceOnly;
    TBTList<TBString> m_items;
    TBTList<TBString> m_labels;
    TBNumericFormat m_format;
    float m_value;
    u32 m_valueMode;
};
