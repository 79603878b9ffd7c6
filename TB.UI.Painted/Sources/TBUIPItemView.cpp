#include "TBUIPItemView.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBStreamAccess.h"
#include "TBUIPWidget.h"
#include "TBUIThumbnailLoader.h"

#include <vector>

namespace
{
constexpr char16_t kNoIconImage[] = u"Icons/NoIcon.png";
constexpr char16_t kNamePrefix[] = u"tbcm://doc/name/";

// A URL with its display name, so that a sort asks for each name once.
struct NamedURL
{
    TBString name;
    TBString url;
};

int CompareNames(NamedURL const& a, NamedURL const& b, int const&)
{
    return a.name.Compare(b.name);
}
} // namespace

TB_RELOCATABLE(NamedURL);

TBUIPItemView::TBUIPItemView(R<TBUIPWidget> const& widget) : m_widget(widget)
{
    if (!!m_widget)
        m_widget->Connect(R<TBObject>(this), TBUIThumbnailLoader::GetThumbnailLoadedEvent(),
                          &TBUIPItemView::_OnThumbnailLoaded, R<TBObject>());
}

TBUIPItemView::~TBUIPItemView() = default;

R<TBUIImage> TBUIPItemView::GetDefaultIcon()
{
    // Loaded with the first request and kept for the process, shared by every view.
    static TBUIImage* const image = []
    {
        TBUIImage* icon = new TBUIImage;
        // Without the picture items simply show no icon.
        TBError::ReentryProtection quiet;
        (void)icon->LoadResource(kNoIconImage);
        return icon;
    }();
    return R<TBUIImage>(image);
}

TBString TBUIPItemView::GetName(TBString const& url) const
{
    TBString path = url;
    // Asked for every listed URL by a sort: the prefix is compared where it stands.
    int const prefixLength = int(sizeof kNamePrefix / sizeof kNamePrefix[0]) - 1;
    if (path.GetLength() >= prefixLength && TBStringCompareN(path.GetChars(), kNamePrefix, prefixLength) == 0)
        path = path.Mid(prefixLength, -1);
    TBString name = TBFilePath(path).GetName();
    int const dot = name.ReverseFind(u'.');
    if (dot >= 0)
        name = name.Mid(0, dot);
    return name;
}

TBString TBUIPItemView::GetDetails(TBString const&) const
{
    return TBString();
}

TBString TBUIPItemView::GetHint(TBString const& url) const
{
    TBString canonical = url;
    // A URL without a canonical form is its own hint; the failure is no error of the view.
    TBError::ReentryProtection quiet;
    if (TBStreamAccess::GetCanonicalURL(canonical))
        return url;
    return canonical;
}

TBString TBUIPItemView::GetFileType(TBString const& url) const
{
    TBString path = url;
    int const query = path.ReverseFind(u'?');
    if (query >= 0)
        path = path.Mid(0, query);
    return TBFilePath(path).GetExtension();
}

int TBUIPItemView::GetColumns(TBTList<TBString>&)
{
    return 0;
}

R<TBUIImage> TBUIPItemView::GetIcon(TBString const&)
{
    return GetDefaultIcon();
}

int TBUIPItemView::GetThumbnail(TBString const& url, TBVector2 const& size, R<TBUIImage>& image, int& state)
{
    R<TBObject> requester;
    if (!!m_widget)
        requester = R<TBObject>(m_widget.Get());
    // The loader always answers 0: its state output says what happened.
    (void)TBUIThumbnailLoader::GetInstance()->GetThumbnail(requester, url, GetFileType(url), size, image,
                                                           state);
    return 0;
}

int TBUIPItemView::Update()
{
    return 0;
}

TBString TBUIPItemView::GetColumnText(TBString const&, TBString const&)
{
    return TBString();
}

int TBUIPItemView::Rename(TBString const& url, TBString const& name)
{
    // Accepting would show a name that nothing applied.
    TBError::Set(__FILE__, __LINE__, "Rename.NotSupported") << url << name;
    return 1;
}

int TBUIPItemView::Sort(TBString const&, int, TBTList<TBString>& urls)
{
    // The list's quick sort leaves an ordered list as it is, after a quadratic number of
    // comparisons (its pivot is the last element): folder listings come ordered, so check first.
    // Each name is asked once and its units kept in one buffer: a long listing's first paint
    // waits for this walk, and a string kept per name made it several times slower.
    int const count = urls.GetCount();
    // A name is mostly a piece of its URL: room for all of them at once.
    size_t room = 0;
    for (int i = 0; i < count; i++)
        room += size_t(urls[i].GetLength()) + 1;
    std::vector<char16_t> units;
    units.reserve(room);
    std::vector<size_t> starts;
    starts.reserve(size_t(count) + 1);
    bool ordered = true;
    for (int i = 0; i < count; i++)
    {
        TBString const name = GetName(urls[i]);
        starts.push_back(units.size());
        units.insert(units.end(), name.GetChars(), name.GetChars() + name.GetLength());
        units.push_back(0);
        if (i > 0 && ordered)
            ordered = TBStringCompare(&units[starts[i - 1]], &units[starts[i]]) <= 0;
    }
    if (ordered)
        return 0;
    starts.push_back(units.size());
    TBTList<NamedURL> named;
    named.Reserve(count);
    for (int i = 0; i < count; i++)
    {
        NamedURL& entry = named.Add();
        entry.url = urls[i];
        entry.name = TBString(&units[starts[i]], int(starts[i + 1] - starts[i] - 1));
    }
    named.QuickSort(CompareNames, 0);
    for (int i = 0; i < urls.GetCount(); i++)
        urls[i] = named[i].url;
    return 0;
}

bool TBUIPItemView::GetFolders(TBString const& url, TBTList<TBString>& folders)
{
    return TBStreamAccess::GetFolders(url, folders) != 0;
}

bool TBUIPItemView::IsLeafShown(TBString const&)
{
    return true;
}

int TBUIPItemView::GetColumnAlignment(TBString const&)
{
    return kAlignLeft;
}

void TBUIPItemView::_OnThumbnailLoaded(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!!m_widget)
        m_widget->RequestRedraw();
}
