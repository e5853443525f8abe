// The package's factory for Node as an ES module (import Vardel from "vardel").
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const Vardel = require("./index.cjs");

export default Vardel;
export { Vardel };
