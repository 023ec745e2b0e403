#pragma once

class TForm1;
class TStationForm;
class TDebugForm;

namespace merido {

// Adds to the designed windows what screen readers and keyboard users need, without changing
// how they look: a name for every control, the display list's current row on the receiver's
// cursor, and keys for the display list and the presets.
// The keys run the main window's own handlers. Any window may be null.
void installAccessibility(TForm1& form, TStationForm* stationForm, TDebugForm* debugForm);

}  // namespace merido
