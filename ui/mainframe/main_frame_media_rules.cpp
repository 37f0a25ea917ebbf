// Stand-ins for two page rules that the media pages call (the selection of a media type's
// rows and kind options, the tick of the data-type tree). They
// do nothing here; the page rules replace them.
#include "ui/mainframe/main_frame.h"

void CMainFrame::SetMediaChecked(std::uint32_t, bool, int, bool) {}

void CMainFrame::SetTypeTreeCheck(std::uint32_t, bool) {}
