// The thumbnail of one document (a file or a repository URL) at the widget's size: asked of the
// process-wide loader at every paint, with a loading image while it is made and an error image
// when it cannot be. Without a fixed size the widget takes the thumbnail's size once it is there.
#pragma once

#include "TBUIImage.h"
#include "TBUIPControl.h"

class TBUIPThumbnail : public TBUIPControl
{
    TB_CLASS(TBUIPThumbnail, TBUIPControl)
public:
    TBUIPThumbnail(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPThumbnail() override;

    // The fixed size when either side is set; else the loaded thumbnail's size, (0, 0) before.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Document", "Type", "Width", "Height", "Pickable", "Clickable", "ErrorImage",
    // "LoadingImage" after the control's attributes; 1 only when those fail.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnEnter() override;
    void OnLeave() override;
    // The click sound always; Click only when clickable.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    // An unpickable thumbnail lets clicks through to what lies behind it.
    bool HitTest(TBPoint2 const& point) override;

    void SetDocument(TBString const& url);
    TBString const& GetDocument() const { return m_document; }
    // An empty type takes the document's extension, upper-cased.
    void SetType(TBString const& type);
    // The type asked of the loader: the set one unchanged, else the extension of the URL
    // without its query, ASCII upper-cased.
    TBString GetThumbnailType() const;
    void SetWidth(float width);
    void SetHeight(float height);
    void SetErrorImage(TBString const& url);
    void SetLoadingImage(TBString const& url);
    TBString const& GetLoadingImage() const { return m_loadingImage; }
    void SetPickable(bool pickable) { m_pickable = pickable; }
    void SetClickable(bool clickable) { m_clickable = clickable; }

private:
    // Asks the loader; the size falls back to the full thumbnail size while the widget has none.
    void _Ask(TBVector2 const& size, R<TBUIImage>& image, int& state);
    // On the loader's worker: a redraw, and a relayout posted to the main thread.
    void _OnThumbnailLoaded(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnRelayout(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    float m_width;
    float m_height;
    TBString m_document;
    TBString m_type;
    bool m_pickable;
    bool m_clickable;
    TBString m_errorImage;
    TBString m_loadingImage;
};
