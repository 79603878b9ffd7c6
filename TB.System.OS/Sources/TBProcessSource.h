// Every part of TBProcess raises its errors under one source, whose texts are the class's
// ("NLS/TBProcess.txt").
#pragma once

constexpr char const TBProcessSource[] = "TB.System.OS/Sources/TBProcess.cpp";
