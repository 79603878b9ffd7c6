// Every part of TBString raises its errors under one source, whose texts are the class's
// ("NLS/TBString.txt").
#pragma once

constexpr char const TBStringSource[] = "TB.System.Data/Sources/TBString.cpp";
