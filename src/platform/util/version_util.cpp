// Keeps the base library linkable while it is empty; replaced by the real sources.
namespace ravuzudez_detail { int placeholder = 0; }
