#pragma once

class QWidget;

// Makes SIGTERM and SIGINT close `window` through its normal close path, so that the
// work done at closing (writing settings) runs before the program ends.
void closeOnTerminationSignals(QWidget *window);
