module.exports = {run: async () => []};
