// Start-up of the network libraries.
#pragma once

namespace TBPlat
{

// Initialises libcurl's global state, once per process; later calls do nothing.
void NetworkStartup();

} // namespace TBPlat
