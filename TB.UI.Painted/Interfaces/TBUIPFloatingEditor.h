// The text entry that a painted widget lays over its own rectangle for editing in place (renaming
// an item, typing into a combo): a bare floating window over the rectangle on screen holding a
// painted root and one single-line entry, fed by the key events of its own window. The owner
// fills it, listens to LosedFocus (commit) and TextChanged (live updates, posted once per loop
// turn), reads the text back and deletes it; it reaches its subscribers with exactly one
// LosedFocus: Return, the window losing the focus, or Return passed on by the window.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIPCaretBlink.h"
#include "TBUIPEditCore.h"
#include "TBUIPWidget.h"
#include "TBWUIWindow.h"

class TBTimerEvent;
class TBWUIPRoot;

class TBUIPFloatingEditor : public TBWUIWidget
{
    TB_CLASS(TBUIPFloatingEditor, TBWUIWidget)
public:
    class Entry;

    // The window over the rectangle: the editor's and the target's, Return handed to the editor.
    class Window : public TBWUIWindow
    {
        TB_CLASS_NAMED(Window, TBWUIWindow, u"TBUIPFloatingEditor::Window")
    public:
        Window(TBString const& name, R<TBWUIContainer> const& parent, i32 type, R<TBWUIWindow> const& owner);
        // The target's; false without one.
        bool IsEditing() override;
        void OnReturn() override;

        R<TBWUIWidget> target;
        R<TBUIPFloatingEditor> editor;
    };

    // rect: the widget's rectangle in the owner's coordinates; unused: ignored; font: its size
    // scaled to the window; owner: the rectangle's coordinate space and the window's owner;
    // returnPassesFocus 1: Return handed on by the window also ends the editing; last: stored.
    TBUIPFloatingEditor(TBRect const& rect, i32 unused, TBUIFont const& font, TBUIColor const& background,
                        TBUIColor const& text, R<TBWUIContainer> const& owner, R<TBWUIWidget> const& target,
                        i32 returnPassesFocus, bool password, i32 last);
    // Closes the window.
    ~TBUIPFloatingEditor() override;

    static TBEvent EventLosedFocus();
    static TBEvent EventTextChanged();

    TBVector2 GetMinSize() override;
    using TBWUIWidget::GetMinSize;
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    TBWUIWindowRef GetWindowRef() override;
    // LosedFocus when Return passes the focus, then the target's Return.
    void OnReturn() override;

    // Everything selected; no event.
    void SetText(TBString const& text);
    // The whole text less every "\n", "\r" and "\t".
    TBString GetText();
    float GetValue();
    i32 GetTag() const { return m_tag; }
    void SetTag(i32 tag) { m_tag = tag; }
    // The editor stays where it was made.
    void Reposition(TBRect const& rect, R<TBWUIContainer> const& container, i32 flag);

    Window* GetWindow() const { return m_window.Get(); }
    R<TBWUIWidget> const& GetTarget() const { return m_target; }
    bool IsPassword() const { return m_password; }
    // The constructor's last argument, kept for the owner.
    i32 GetLast() const { return m_last; }
    // The size the entry draws its text at.
    float GetFontSize() const;

private:
    static bool _OnKey(TBPlat::Event const& event, void* user);
    void _OnWindowLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnAccepted(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // The one LosedFocus of the editor; false when a handler deleted it.
    bool _FireLosedFocus();

    TBUIColor m_textColor;
    TBUIColor m_backgroundColor;
    i32 m_tag;
    bool m_password;
    i32 m_last;
    TBObjectDeleteHandler<Window> m_window;
    R<Entry> m_entry;
    R<TBWUIWidget> m_target;
    i32 m_returnPassesFocus;
    bool m_losedFocusFired;
    u32 m_keyHandler;
};

// The painted entry: the single-line editing of the edit (keys, clipboard, mouse selection, the
// I-beam, the blinking caret, scrolling, stars for passwords) in the owner's font and colours. It
// never takes the toolkit's keyboard focus: the owner keeps it.
class TBUIPFloatingEditor::Entry : public TBUIPWidget
{
    TB_CLASS_NAMED(Entry, TBUIPWidget, u"TBUIPFloatingEditor::Entry")
public:
    Entry(TBString const& name, R<TBWUIContainer> const& parent);
    ~Entry() override;

    // True, so that clicks and drags in it leave the owner's focus alone; nothing gives it the focus.
    bool AcceptsFocus() override;
    void OnEnter() override;
    void OnLeave() override;
    void OnClick(TBPoint2 const& point) override;
    void OnDoubleClick(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    // A key name: true when the text changed.
    bool Key(TBString const& key);
    TBUIPEditCore& GetCore() { return m_core; }
    void SetLook(TBUIFont const& font, TBUIColor const& background, TBUIColor const& text);
    TBUIFont const& GetFont() const { return m_font; }
    float GetScroll() const { return m_scroll; }
    bool IsCaretShown() const { return m_blink->IsShown(); }

private:
    TBRect _TextRect();
    i32 _IndexAt(TBPoint2 const& point);

    TBUIPEditCore m_core;
    TBUIFont m_font;
    TBUIColor m_background;
    TBUIColor m_text;
    float m_scroll;
    TBObjectDeleteHandler<TBUIPCaretBlink> m_blink;
};
