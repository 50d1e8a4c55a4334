// The process's entry point for programs built on the framework.
#include <afxwin.h>

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
