// The media player widget. This platform plays no media: the widget keeps its place in layouts
// like its base, loads nothing and fires none of its events.
#pragma once

#include "TBFilePath.h"
#include "TBTimerEvent.h"
#include "TBWUIActiveX.h"

class TBWUIMediaPlayer : public TBWUIActiveX
{
    TB_CLASS(TBWUIMediaPlayer, TBWUIActiveX)
public:
    // The first player of the process says on the console that there is no playback.
    TBWUIMediaPlayer(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBWUIMediaPlayer() override;

    // "TBWUIMediaPlayer::PositionChanged", "::MediaChanged", "::MediaLoading", "::MediaLoaded" and
    // "::PlayState".
    static TBEvent EventPositionChanged();
    static TBEvent EventMediaChanged();
    static TBEvent EventMediaLoading();
    static TBEvent EventMediaLoaded();
    static TBEvent EventPlayState();

    TBTimerEvent const& GetPositionTimer() const { return m_positionTimer; }
    TBFilePath const& GetMediaPath() const { return m_mediaPath; }

private:
    [[maybe_unused]] u32 m_state;
    TBTimerEvent m_positionTimer;
    R<TBObject> m_media;
    TBFilePath m_mediaPath;
};
