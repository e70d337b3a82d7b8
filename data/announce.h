#pragma once

class TDatabase;

// What a service changed, for the windows that show it: announced once the service's unit of work
// is committed (at once when none is open), never when it is rolled back. Windows only listen
// (TChangeNotifier::program()).
namespace announce {
void Desk(TDatabase &db, int deskId); // a table's row or lines; 0: the tables themselves
void Catalogue(TDatabase &db);        // dishes, specifications, dish categories
void Orders(TDatabase &db);           // a settled order written, reopened or deleted
} // namespace announce
