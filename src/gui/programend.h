#pragma once

class TForm1;

namespace merido {

// Closing the main window ends the program: the event loop ends as soon as the window's close
// has been handled, whatever other windows are open and whatever was running when it came.
void endProgramWhenClosed(TForm1& mainWindow);

}  // namespace merido
