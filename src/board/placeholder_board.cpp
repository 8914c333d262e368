// Keeps the library non-empty while the folder is being filled.
namespace k73 {
int board_placeholder = 0;
}
