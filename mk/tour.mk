# `make tour`: draws docs/tour.png and docs/tour-graph.png afresh, the README's
# pictures of the window with its controls numbered, from the real window
# against the board simulator on a private Xvfb. About a minute: the track
# picture waits for a whole loop of the simulated board's path twice.
.PHONY: tour

tour: configure
	cmake --build $(BUILD) --target veltrane-tour veltrane-board
	./scripts/with-xvfb $(BUILD)/veltrane-tour docs
