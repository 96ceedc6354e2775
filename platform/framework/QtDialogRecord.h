// Qt's record of its dialogs: "QtProject.conf" in the configuration folder,
// which Qt's own file dialog (the print dialog's "…" too) reads when it is
// made and writes when it goes.
#pragma once

// Called before a dialog of Qt's is made: Qt keeps its record there only
// while the name is a regular file or is still missing. Anything else at
// the name (a FIFO, whose opening waits for a writer; a device; a link)
// is neither read nor written: Qt then keeps no record at all.
void keepQtsDialogRecordToARegularFile();
