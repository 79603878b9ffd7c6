// The data source of the widgets that list items (the item browser, the combo popup, the folder
// tree): an item is a URL string, and the view answers every question the widget asks about it.
// The base answers from the URL alone; subclasses override what they know better.
#pragma once

#include "TBEvent.h"
#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBUIImage.h"
#include "TBVector2.h"

class TBUIPWidget;

class TBUIPItemView : public TBObject
{
    TB_CLASS(TBUIPItemView, TBObject)
public:
    // Alignment flags of GetColumnAlignment (those of TBRect::Align; 0 centres).
    static constexpr int kAlignLeft = 1;
    static constexpr int kAlignRight = 2;
    static constexpr int kAlignTop = 4;
    static constexpr int kAlignBottom = 8;

    // The widget asks for thumbnails on its own behalf and is redrawn when one arrives; null for
    // a view that feeds no widget.
    explicit TBUIPItemView(R<TBUIPWidget> const& widget);
    ~TBUIPItemView() override;
    TBUIPItemView(TBUIPItemView const&) = delete;
    TBUIPItemView& operator=(TBUIPItemView const&) = delete;

    // The last path component without its extension; "tbcm://doc/name/" is dropped first.
    virtual TBString GetName(TBString const& url) const;
    virtual TBString GetDetails(TBString const& url) const;
    // The canonical URL, or the URL itself when it has none.
    virtual TBString GetHint(TBString const& url) const;
    // The extension of the URL without its query.
    virtual TBString GetFileType(TBString const& url) const;
    // Appends the detail column names ("" is the name column); returns 0.
    virtual int GetColumns(TBTList<TBString>& columns);
    virtual R<TBUIImage> GetIcon(TBString const& url);
    // Asks the process-wide thumbnail loader with the widget as requester; state receives the
    // loader's state (0 none, 1 pending, 2 loaded with image set). Returns 0.
    virtual int GetThumbnail(TBString const& url, TBVector2 const& size, R<TBUIImage>& image, int& state);
    // Called at the start of every rebuild of the widget's item list; returns 0.
    virtual int Update();
    virtual TBString GetColumnText(TBString const& url, TBString const& column);
    // 0 accepted; 1 refused with an error record (the widget reports it and keeps the old name).
    // The base renames nothing and refuses with "Rename.NotSupported" (url, name).
    virtual int Rename(TBString const& url, TBString const& name);
    // Orders the URLs by GetName, UTF-16 units; the base ignores column and order. Returns 0.
    virtual int Sort(TBString const& column, int order, TBTList<TBString>& urls);
    // True when Sort is known to leave the URLs as they are: only a view of this class itself
    // answers from its names (read in place, none asked); any other says false.
    bool IsSorted(TBTList<TBString> const& urls) const;
    // Appends the sub-folders of the URL; true when the listing failed.
    virtual bool GetFolders(TBString const& url, TBTList<TBString>& folders);
    virtual bool IsLeafShown(TBString const& url);
    virtual int GetColumnAlignment(TBString const& column);

    // The icon every base view gives: "Icons/NoIcon.png", loaded once for the process.
    static R<TBUIImage> GetDefaultIcon();

    R<TBUIPWidget> const& GetWidget() const { return m_widget; }

protected:
    // Images by name, for subclasses; the base leaves it empty.
    TBTDictionary<TBString, R<TBUIImage>> m_images;

private:
    // On the loader's worker thread, under the global lock: only a posted redraw.
    void _OnThumbnailLoaded(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    R<TBUIPWidget> m_widget;
};
