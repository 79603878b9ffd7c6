/*
 * Sets up a media player widget for a platform without playback and declares its events. The five
 * events are registered under the class name while static objects are initialised, before any
 * player needs to exist. Each static accessor builds its event from the same string constant as
 * the registration. Constructing a player sets its state to 0, and the first one also tells the
 * console that playback is unavailable.
 */
#include "TBWUIMediaPlayer.h"
#include "TBEventRegister.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"

#include <atomic>

namespace
{
// Each constant serves both a registration and an accessor, so the two cannot drift apart.
constexpr char16_t kEventPositionChanged[] = u"TBWUIMediaPlayer::PositionChanged";
constexpr char16_t kEventMediaChanged[] = u"TBWUIMediaPlayer::MediaChanged";
constexpr char16_t kEventMediaLoading[] = u"TBWUIMediaPlayer::MediaLoading";
constexpr char16_t kEventMediaLoaded[] = u"TBWUIMediaPlayer::MediaLoaded";
constexpr char16_t kEventPlayState[] = u"TBWUIMediaPlayer::PlayState";
// The registrar objects exist for the effect of their constructors and are not referred to again
// here.
const TBEventRegister kRegisterPositionChanged(u"TBWUIMediaPlayer", u"PositionChanged",
                                               TBEvent(kEventPositionChanged));
const TBEventRegister kRegisterMediaChanged(u"TBWUIMediaPlayer", u"MediaChanged",
                                            TBEvent(kEventMediaChanged));
const TBEventRegister kRegisterMediaLoading(u"TBWUIMediaPlayer", u"MediaLoading",
                                            TBEvent(kEventMediaLoading));
const TBEventRegister kRegisterMediaLoaded(u"TBWUIMediaPlayer", u"MediaLoaded", TBEvent(kEventMediaLoaded));
const TBEventRegister kRegisterPlayState(u"TBWUIMediaPlayer", u"PlayState", TBEvent(kEventPlayState));

// Atomic, so that when players are constructed on several threads at once, exactly one exchange
// sees false and writes the message.
std::atomic<bool> gToldNoPlayback{false};
} // namespace

TBWUIMediaPlayer::TBWUIMediaPlayer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBWUIActiveX(name, parent), m_state(0)
{
    // Once per process: a layout may hold many players, the user needs to hear it once.
    if (!gToldNoPlayback.exchange(true))
        (void)TBStreamConsole::GetWriter().Write(u"## media playback is not available on this platform\n");
}

TBWUIMediaPlayer::~TBWUIMediaPlayer() = default;

TBEvent TBWUIMediaPlayer::EventPositionChanged()
{
    return TBEvent(kEventPositionChanged);
}

TBEvent TBWUIMediaPlayer::EventMediaChanged()
{
    return TBEvent(kEventMediaChanged);
}

TBEvent TBWUIMediaPlayer::EventMediaLoading()
{
    return TBEvent(kEventMediaLoading);
}

TBEvent TBWUIMediaPlayer::EventMediaLoaded()
{
    return TBEvent(kEventMediaLoaded);
}

TBEvent TBWUIMediaPlayer::EventPlayState()
{
    return TBEvent(kEventPlayState);
}
