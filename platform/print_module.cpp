// The print surface on Qt Print Support, built as the module libqorpos_print.so.
#include "platform/print_surface_qt.h"

extern "C" Q_DECL_EXPORT TPrintSurface *qorpos_print_surface()
{
    return new TQtPrintSurface();
}
