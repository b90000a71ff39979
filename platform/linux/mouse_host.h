// The keyboard hands the mouse the pointer reports it finds in the input.
#pragma once

void MousePointerReport(int column, int row);  // 1-based cell as reported; clamped to the screen
