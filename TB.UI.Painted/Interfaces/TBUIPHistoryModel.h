// What a history line shows: the times that lie in a range (for instance the saved versions of a
// document) and the label of each. A model announces its changes with "TBUIPHistoryModel::Change";
// the line reads the model again only when told to (TBUIPHistoryLine::Refresh).
#pragma once

#include "TBEventSource.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTime.h"

class TBUIPHistoryModel : public TBEventSource
{
    TB_CLASS(TBUIPHistoryModel, TBEventSource)
public:
    static TBEvent EventChange();

    // Appends the times from min to max. 0, or 1 with an error record.
    [[nodiscard]] virtual u32 GetTimes(TBTime const& min, TBTime const& max, TBTList<TBTime>& times) = 0;
    virtual TBString GetLabel(TBTime const& time) = 0;
};
