#pragma once
// Every text the viewer shows is written in res/ inside QT_TRANSLATE_NOOP("quillo", ...): the mark
// leaves the text as it is (the command-line tool and the core use it unchanged), and lupdate finds
// it there for the catalogues in res/i18n. The viewer looks a text up at the moment it shows it
// (quillo::Tr in app/Language.h). The same definition as Qt's, so that either may come first.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) (x)
#endif
