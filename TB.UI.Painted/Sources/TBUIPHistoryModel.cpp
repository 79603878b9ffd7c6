/*
 * Gives the history model's Change event one name, shared by its registration and its accessor.
 */
#include "TBUIPHistoryModel.h"
#include "TBEventRegister.h"

namespace
{
constexpr char16_t kEventChange[] = u"TBUIPHistoryModel::Change";
const TBEventRegister kRegisterChange(u"TBUIPHistoryModel", u"Change", TBEvent(kEventChange));
} // namespace

TBEvent TBUIPHistoryModel::EventChange()
{
    return TBEvent(kEventChange);
}
