// Keeps the base library linkable while it is empty; replaced by the real sources.
namespace zaz20_detail { int placeholder = 0; }
