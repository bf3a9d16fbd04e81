#include <iostream>

#include "app/run.h"

int main(int argc, char** argv)
{
    return velmora::app::exit_code_for(velmora::app::run(argc, argv), std::cerr);
}
