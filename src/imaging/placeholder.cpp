namespace veltrane {}
