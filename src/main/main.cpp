#include "main/program.h"

int main() { return orvane::run_program(); }
