"""The sample-Mac generator behind macsim/make-sample (see macsim/README.md)."""
