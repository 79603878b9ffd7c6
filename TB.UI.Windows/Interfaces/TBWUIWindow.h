// A container that owns one native window of the platform layer: it restores and saves the
// window's bounds per name in the settings, turns the window's events into framework events,
// relayouts, key calls and the mouse calls of its painted roots, keeps the title, and sizes the
// window to its content.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTHashtable.h"
#include "TBWUIContainer.h"

class TBWUIWindow : public TBWUIContainer
{
    TB_CLASS(TBWUIWindow, TBWUIContainer)
public:
    // Window types.
    enum : i32
    {
        TypeMain = 0,     // a main document window
        TypePopup = 2,    // a dialog-like window with a frame
        TypeFloating = 3, // no title bar, no shadow, no saved bounds on creation
    };

    // The window starts hidden. owner: the window it stays above (hints only), may be null.
    TBWUIWindow(TBString const& name, i32 type, R<TBWUIContainer> const& parent,
                R<TBWUIWindow> const& owner = R<TBWUIWindow>());
    // Deletes the children, saves the bounds and destroys the native window.
    ~TBWUIWindow() override;

    static TBEvent EventLosedFocus();
    static TBEvent EventClose();
    static TBEvent EventMenu();

    // Screen pixels (left, top, right, bottom) of the whole window with its frame.
    void SetBounds(TBRect const& bounds);
    // Sizes the content to the minimum size of the children (growOnly: never smaller), which
    // becomes the smallest size the window takes. A window that was centred for want of a saved
    // place and is not shown yet is centred again at its new size.
    void AdjustSize(bool growOnly);
    // Escape in the window then does what its close box does: posts Close.
    void SetCloseOnEscape(bool closes) { m_closeOnEscape = closes; }
    void SetTitle(TBString const& title);
    // Shown after " - " and " | " behind the title.
    void SetFirstSuffix(TBString const& suffix);
    void SetSecondSuffix(TBString const& suffix);
    // The title with its suffixes, as the window shows it.
    TBString GetFullTitle() const;
    void UpdateTitle();
    i32 GetWindowType() const { return m_type; }

    void SetVisible(bool visible) override;
    bool IsVisible() override;
    TBWUIWindowRef GetWindowRef() override;
    TBVector2 GetWindowContentOrigin() override;
    TBVector2 GetContainerSize() override;
    void OnKeyPress(TBString const& key) override;
    void OnKeyDown(TBString const& key) override;
    void OnKeyUp(TBString const& key) override;
    // The shared measurer below.
    R<TBUIFontMeasurer> GetFontMeasurer() override;

    // The window's mouse events go to the widgets added here (its painted roots), newest first,
    // as keys go to the focused widget; the window's other handlers see them too. A target
    // removes itself before it goes.
    void AddMouseTarget(R<TBWUIWidget> const& target);
    void RemoveMouseTarget(TBWUIWidget* target);

    // One software painter without a target image, made on first use, shared by every window
    // and painted root and never destroyed.
    static R<TBUIFontMeasurer> GetSharedFontMeasurer();

    // The first window made, until it goes: the owner of alerts.
    static TBWUIWindowRef GetMainNativeWindow();
    static TBTHashtable<R<TBWUIWindow>> const& GetMainWindows();
    static TBTHashtable<R<TBWUIWindow>> const& GetFloatingWindows();

    // What the desktop asks of the application. Each path (UTF-8, at most 2,048 bytes) goes to
    // every registered dialog application; longer ones are skipped with an error record.
    static u32 OpenDocuments(TBTList<TBString> const& paths);
    // A URL of at most 1,023 bytes (UTF-8); "vdtopen" and the four characters after it become
    // "vdt". Longer ones fail with an error record.
    [[nodiscard]] static u32 GetURL(TBString const& text);

private:
    static bool _OnEvent(TBPlat::Event const& event, void* user);
    void _ContentChanged();
    void _PostClose();

    float m_contentWidth;
    float m_contentHeight;
    TBWUIWindowRef m_window;
    TBString m_title;
    TBString m_firstSuffix;
    TBString m_secondSuffix;
    TBObjectDeleteHandler<TBObject> m_attached;
    TBTList<R<TBWUIWidget>> m_mouseTargets; // oldest first
    i32 m_type;
    u32 m_handler;
    // Placed by WinCenter and not shown since.
    bool m_centred;
    bool m_closeOnEscape;
};
