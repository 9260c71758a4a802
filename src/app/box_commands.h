#pragma once

class QCoreApplication;

// --import-boxes and --export-boxes: run without a window, print a report, answer the exit code.
bool asksForBoxCommand(int argc, char *argv[]);
int runBoxCommand(const QCoreApplication &app);

// At the first start of a new profile: brings in the boxes an earlier client left in the documents folder.
void importBoxesAtFirstStart();
