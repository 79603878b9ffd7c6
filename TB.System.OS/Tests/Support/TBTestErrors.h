// The calling thread's error records as the tests look at them.
#pragma once

#include "TBError.h"

#include <string>

// The id of the first record (the one the failing call raised first), empty when there is none.
inline std::string TBTestFirstErrorId()
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    return errors.GetCount() ? std::string(errors[0].id) : std::string();
}

// The id of the last record, empty when there is none.
inline std::string TBTestLastErrorId()
{
    TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
    return errors.GetCount() ? std::string(errors[errors.GetCount() - 1].id) : std::string();
}

inline void TBTestClearErrors()
{
    TBError::GetCurrent().GetErrors().RemoveAll();
}
