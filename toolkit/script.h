// Operator scripts: a file of operator actions run inside the real program.
#pragma once
